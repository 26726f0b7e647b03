#pragma once

#include <QDockWidget>
#include <cstdint>
#include <functional>

// A dockable tool window of the main window. Closing it by its close button goes through the
// main window's `closeTool`; its client size is what the layout keeps.
class TSpTBXToolWindow : public QDockWidget {
    Q_OBJECT
public:
    TSpTBXToolWindow(const QString& objectName, const QString& caption, QWidget* parent);

    QSize clientSize() const;
    void setClientSize(QSize size);
    // The client size the window takes when given `wanted`: never less than its caption and
    // its contents need.
    QSize clientSizeFor(QSize wanted) const;
    // Its outer size with the client size it takes for `wanted`.
    QSize outerSizeFor(QSize wanted) const { return clientSizeFor(wanted) + chrome(); }
    // What its contents would like now, also after a picture inside them changed size while
    // the window was hidden.
    QSize contentSizeHint() const;
    QPoint floatingPosition() const { return floatingPosition_; }
    // Floats the window with its frame's top-left at `position`.
    void floatAt(QPoint position);
    // Stays above every window while floating (else above the main window only).
    bool onTopOfAll() const { return onTopOfAll_; }
    void setOnTopOfAll(bool onTop);

    std::function<void(TSpTBXToolWindow*)> onClose;
    std::function<void(TSpTBXToolWindow*)> onResize;

    void setFeature(QDockWidget::DockWidgetFeature feature, bool on);
    // The place that a loaded layout gave it: its row of windows across the dock (a column in
    // a side dock), and its place along that row; windows with the same place share it as tabs
    // in the order of their `tabIndex` (-1 for the one in view, which takes the index left
    // free), the one that was in view in front.
    int dockRow() const { return dockRow_; }
    int dockPosition() const { return dockPosition_; }
    bool wasInView() const { return wasInView_; }
    int tabIndex() const { return tabIndex_; }
    void setDockPlace(int row, int position, bool inView, int tabIndex) {
        dockRow_ = row;
        dockPosition_ = position;
        wasInView_ = inView;
        tabIndex_ = tabIndex;
    }

    // Keeps a shown window off the screen until `showHeldBack`, unless it is shown or hidden
    // in between; `showHeldBack` also raises a window that was shown in between.
    void holdBack();
    void showHeldBack();
    // Shown, or held back to come up with the main window.
    bool isOpen() const { return heldBack_ || !isHidden(); }
    // Until then a floating window, though shown, stays off the screen (the main window goes
    // on screen first).
    void putOnScreen();
    void setVisible(bool visible) override;
    // Shows the window in front, also of the windows whose place it shares as a tab.
    void showInFront();
    // Grows each time a tool window is shown: start-up brings held-back windows up in this order.
    std::uint64_t shownOrder() const { return shownOrder_; }

    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize chrome() const;
    QSize layoutContentHint() const;

    QSize clientSize_;
    QPoint floatingPosition_;
    bool onTopOfAll_ = false;
    int dockRow_ = 0;
    int dockPosition_ = 0;
    bool wasInView_ = false;
    int tabIndex_ = -1;
    bool heldBack_ = false;
    std::uint64_t shownOrder_ = 0;
};
