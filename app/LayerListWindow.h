#pragma once

#include <QObject>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QScrollArea;
class QWidget;
struct LayerListControls;

// The Layer List window's handlers: its toolbar and the list's pop-up menus, clicks and wheel on
// the list picture, and the name panel that adds or renames a layer.
class LayerListWindow : public QObject {
    Q_OBJECT
public:
    // The Layer menu is also the list's right-click menu.
    LayerListWindow(QMainWindow& form, const LayerListControls& controls, QMenu& layerMenu);

    // The item of the right-click menu shown where no layer is current.
    QAction* addOnlyItem() const;

    void openNamePanel(bool rename);
    // The rename panel, when a layer is current.
    void openRenamePanel();
    // Runs a change of the layer stack, after which the list takes the focus back.
    std::function<void()> thenFocusList(void (*command)());
    void acceptNamePanel();
    // Every close of the panel comes here: it hides the panel if open and enables the shortcuts
    // (and so the menus) again.
    void closeNamePanel();
    bool namePanelVisible() const;
    bool nameEditFocused() const;
    // A click on the list picture at (x, y) of the picture.
    void clickList(Qt::MouseButton button, QPoint at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectNamePanel();
    void placeNamePanel();

    QMenu& layerMenu_;
    QLabel* list_ = nullptr;
    QScrollArea* scrollBox_ = nullptr;
    QWidget* namePanel_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QMenu* addOnlyMenu_ = nullptr;
    bool layerEditRenames_ = false;
};
