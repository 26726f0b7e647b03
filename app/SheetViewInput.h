#pragma once

#include <QObject>

class QMenu;
class QWidget;

// The mouse on the sprite-sheet view: a click selects the cell, Ctrl+click marks or
// unmarks it, a drag from a marked cell shifts the marks, and the right button on a marked cell
// opens the popup with Copy, Cut, Paste, Deselect All and Reset.
class SheetViewInput : public QObject {
    Q_OBJECT
public:
    SheetViewInput(QWidget& form, QWidget& view);

    QMenu& popup() const { return *popup_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The popup at the cursor, its items enabled as the marks allow.
    void openPopup();

    QWidget* view_ = nullptr;
    QMenu* popup_ = nullptr;
};
