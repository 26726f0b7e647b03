#include "app/ToolWindow.h"

#include "app/GripCaption.h"
#include "app/ShellState.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWindow>
#include <algorithm>

TSpTBXToolWindow::TSpTBXToolWindow(const QString& objectName, const QString& caption,
                                   QWidget* parent)
    : QDockWidget(caption, parent) {
    setObjectName(objectName);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setTitleBarWidget(new GripCaption(this));
    setAttribute(Qt::WA_DontShowOnScreen);
    // In a top or bottom dock the caption runs down the window's side.
    connect(this, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea area) {
        setFeature(QDockWidget::DockWidgetVerticalTitleBar,
                   area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea);
    });
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating) {
            floatingPosition_ = pos();
            setOnTopOfAll(onTopOfAll_);
        }
    });
}

void TSpTBXToolWindow::setFeature(QDockWidget::DockWidgetFeature feature, bool on) {
    QDockWidget::DockWidgetFeatures now = features();
    now.setFlag(feature, on);
    setFeatures(now);
}

QSize TSpTBXToolWindow::clientSize() const {
    return widget() && widget()->isVisibleTo(this) ? widget()->size() : clientSize_;
}

void TSpTBXToolWindow::setClientSize(QSize size) {
    clientSize_ = size;
    if (widget()) {
        widget()->resize(size);
    }
    if (isFloating()) {
        resize(size + chrome());
    }
    updateGeometry();
}

QSize TSpTBXToolWindow::clientSizeFor(QSize wanted) const {
    return wanted.expandedTo(minimumSizeHint() - chrome());
}

QSize TSpTBXToolWindow::contentSizeHint() const {
    for (QWidget* part : widget()->findChildren<QWidget*>()) {
        part->updateGeometry();
    }
    widget()->layout()->activate();
    return widget()->sizeHint();
}

// The caption band and frame around the client area, as the dock's layout adds them.
QSize TSpTBXToolWindow::chrome() const {
    if (!widget()) {
        return {0, 0};
    }
    // A caption longer than the contents widens the client area, not the frame.
    QSize content = layoutContentHint();
    const QWidget* caption = titleBarWidget();
    if (caption && !features().testFlag(QDockWidget::DockWidgetVerticalTitleBar)) {
        content.setWidth(std::max(content.width(), caption->minimumSizeHint().width()));
    }
    return QDockWidget::sizeHint() - content;
}

// The contents' size hint as the dock's layout holds it, which lags behind the contents' own
// while their layout has yet to run (a window that fits its contents to its size).
QSize TSpTBXToolWindow::layoutContentHint() const {
    for (int i = 0; const QLayoutItem* item = layout()->itemAt(i); ++i) {
        if (item->widget() == widget()) {
            return item->sizeHint();
        }
    }
    return widget()->sizeHint();
}

void TSpTBXToolWindow::floatAt(QPoint position) {
    setFloating(true);
    move(position);
    floatingPosition_ = position;
}

void TSpTBXToolWindow::setOnTopOfAll(bool onTop) {
    onTopOfAll_ = onTop;
    if (!isFloating() || bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop) {
        return;
    }
    const bool wasVisible = !isHidden();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) {
        show();
    }
}

void TSpTBXToolWindow::putOnScreen() {
    setAttribute(Qt::WA_DontShowOnScreen, false);
    // Sizes given while it was off the screen never reached its native window.
    if (QWindow* native = windowHandle()) {
        native->setGeometry(geometry());
    }
}

void TSpTBXToolWindow::holdBack() {
    QDockWidget::setVisible(false);
    heldBack_ = true;
}

void TSpTBXToolWindow::showHeldBack() {
    if (heldBack_) {
        show();
    }
    if (isVisible()) {
        raise();
    }
}

void TSpTBXToolWindow::setVisible(bool visible) {
    static std::uint64_t lastShown = 0;
    heldBack_ = false;
    if (visible) {
        shownOrder_ = ++lastShown;
    }
    QDockWidget::setVisible(visible);
}

void TSpTBXToolWindow::showInFront() {
    show();
    raise();
}

QSize TSpTBXToolWindow::sizeHint() const {
    return clientSize_.isValid() ? clientSize_ + chrome() : QDockWidget::sizeHint();
}

void TSpTBXToolWindow::closeEvent(QCloseEvent* event) {
    // While the program ends, the tool windows close with it.
    if (onClose && !shellState().shutdownInProgress) {
        event->ignore();
        onClose(this);
        return;
    }
    QDockWidget::closeEvent(event);
}

void TSpTBXToolWindow::moveEvent(QMoveEvent* event) {
    QDockWidget::moveEvent(event);
    if (isFloating()) {
        floatingPosition_ = pos();
    }
}

void TSpTBXToolWindow::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    if (widget()) {
        clientSize_ = widget()->size();
    }
    if (onResize) {
        onResize(this);
    }
}
