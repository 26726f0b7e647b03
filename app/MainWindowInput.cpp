// The main window's input and timed work: the tick, the keyboard handler and the board's mouse
// handlers.
#include "app/AppMessageHandler.h"
#include "app/BitmapView.h"
#include "app/BoardInput.h"
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/MainWindowHost.h"
#include "app/PeriodicTick.h"
#include "app/ShellState.h"
#include "engine/Board.h"
#include "engine/VlProj.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

// The host has to exist before the tick and the message handler, which keep references to it. The
// filter lambda reads editorHost_ each time it runs.
void TForm1::installEditorInput() {
    resetInputState();
    editorHost_ = std::make_unique<MainWindowHost>(*this);
    tick_ = std::make_unique<PeriodicTick>(*editorHost_);
    messageHandler_ = std::make_unique<AppMessageHandler>(
        *editorHost_, [this](const QWindow* w) { return editorHost_->isEditorWindow(w); });
    // Filtering on qApp sees the events of every window, and the lambda narrows handling to editor
    // windows.
    qApp->installEventFilter(messageHandler_.get());
    new BoardInput(*this, *editorHost_,
                   {.board = board_,
                    .tileBackground = tileBackground_,
                    .iconView = pictureView_[7],
                    .tilePreview = pictureView_[18],
                    .tilePreviewLock = controls_.tilePreviewLock,
                    .container = scrollBox1_});
    connectToolItems();
}

void TForm1::onTimer() {
    tick_->onTimer();
}

// tick_ is set only by installEditorInput, which must run before this is called.
PeriodicTick& TForm1::periodicTick() {
    return *tick_;
}
