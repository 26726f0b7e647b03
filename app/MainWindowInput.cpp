// The main window's input and timed work: the tick, the keyboard handler, the board's mouse
// handlers and the open-project routine that the tick and the File menu share.
#include "app/AppMessageHandler.h"
#include "app/BoardInput.h"
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/MainWindowHost.h"
#include "app/PeriodicTick.h"
#include "app/ShellState.h"
#include "engine/Board.h"
#include "engine/ColorPalette.h"
#include "engine/ProjectFile.h"
#include "engine/ProjectQuestions.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

void TForm1::installEditorInput() {
    resetInputState();
    editorHost_ = std::make_unique<MainWindowHost>(*this);
    tick_ = std::make_unique<PeriodicTick>(*editorHost_);
    messageHandler_ = std::make_unique<AppMessageHandler>(
        *editorHost_, [this](const QWindow* w) { return editorHost_->isEditorWindow(w); });
    qApp->installEventFilter(messageHandler_.get());
    new BoardInput(*this);
    connectToolItems();
    for (const char* item : {"OpenProject1", "TBItem9"}) {
        connect(findChild<QAction*>(QString::fromLatin1(item)), &QAction::triggered, this,
                &TForm1::openProjectDialog);
    }
}

void TForm1::onTimer() {
    tick_->onTimer();
}

PeriodicTick& TForm1::periodicTick() {
    return *tick_;
}

// Loads the project of the command line or one the user picks. A file that cannot be loaded
// leaves the open project, its mode and its windows as they were.
void TForm1::openProjectDialog() {
    ShellState& shell = shellState();
    setEnabled(false);
    shell.timerBusy = true;
    struct Restore {
        TForm1& form;
        ~Restore() {
            form.setEnabled(true);
            shellState().timerBusy = false;
        }
    } restore{*this};

    QString path;
    bool fromDialog = false;
    if (shell.openCommandLinePending) {
        shell.openCommandLinePending = false;
        if (askSaveWork()) {
            path = shell.commandLinePath;
        }
    } else if (askSaveWork()) {
        path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Open Project"),
                                         QString::fromStdString(vars().appSettings.lastOpenPath),
                                         QStringLiteral("Tamberly Project (*.vlp);;All files (*)"));
        fromDialog = true;
    }
    if (!path.isEmpty()) {
        showStatusMessage("Loading Project...", statusOkColor);
        tickStatusLine();
        if (loadProject(path.toStdString())) {
            showStatusMessage("Project loaded.", statusOkColor);
            if (fromDialog) {
                vars().appSettings.lastOpenPath = path.toStdString();
            }
        } else {
            showStatusMessage(projectLoadErrorText, statusErrorColor);
        }
        refreshAllViews(true, true);
        showAnimationList();
    }
    updateBoardLayout(false);
    redrawLayerListNow();
    if (auto* save = findChild<QAction*>(QStringLiteral("Save1"))) {
        save->setEnabled(vars().project->canSave());
    }
    setEnabled(true);
    bringForward();
    setFocus();
    drawColorPalette(paletteImage_, vars().colorPalette, -1);
    colorPanelsChanged();
    redrawLayerList(10);
}
