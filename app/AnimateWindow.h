#pragma once

#include "app/AnimationList.h"

#include <QObject>
#include <string>

class QAbstractButton;
class QDockWidget;
class QLabel;
class QListWidget;
class QWidget;
struct AnimateControls;
struct AnimationControls;

// Shows the animation entries in the "Animate!" list; entries that name no cell of the sheet's
// grid are shown greyed with a tip.
void showAnimationEntries(QListWidget& list, const AnimationListEditor& editor);

// The "Animate!" list editor and the Animation window's buttons and picture; also the Notice
// Board's Copy.
class AnimateWindow : public QObject {
    Q_OBJECT
public:
    // `animationWindow` holds the preview's controls; its hiding stops the preview.
    AnimateWindow(QObject& parent, const AnimateControls& list, const AnimationControls& preview,
                  QDockWidget& animationWindow, QListWidget& notices);
    // The preview outlives the window: it stops and no longer shows its frames here.
    ~AnimateWindow() override;

    // The list's entries, selection and current item, and back; writing also keeps the
    // project's animation list.
    AnimationListEditor editorOfList() const;
    void showEditor(const AnimationListEditor& editor);
    // Runs one editor command on the list and shows its refusal.
    void edit(const char* (*command)(AnimationListEditor&));
    void copyEntries();
    void pasteEntries();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectListButtons(const AnimateControls& list);
    void connectPreviewButtons(const AnimationControls& preview, QDockWidget& animationWindow);
    void connectNoticeBoard(QListWidget* notices);
    void selectClickedEntry();
    void showPreview();

    QListWidget* list_ = nullptr;
    QWidget* listViewport_ = nullptr;
    QLabel* picture_ = nullptr;
    QAbstractButton* linkTimes_ = nullptr;
    std::string animClipboard_;
};
