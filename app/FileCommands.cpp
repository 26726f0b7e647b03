// The File menu's project commands: Save As, Save, the Save button, Open and Exit.
#include "app/CommandRegistry.h"
#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "engine/Board.h"
#include "engine/ColorPalette.h"
#include "engine/ProjectFile.h"
#include "engine/ProjectQuestions.h"
#include "engine/RectSelection.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QAction>
#include <QMenu>
#include <exception>

namespace {

inline constexpr const char* projectFilter = "*.vlp (Velmaro Project)|*.vlp";

// A failed save leaves the previous file in place and never reads as saved.
bool saveReporting(const std::function<bool()>& save) {
    bool saved = false;
    try {
        saved = save();
    } catch (const std::exception&) {
        saved = false;
    }
    if (saved) {
        showStatusMessage("Project saved.", statusOkColor);
    } else {
        showStatusMessage(projectSaveErrorText, statusErrorColor);
    }
    return saved;
}

} // namespace

void TForm1::connectFileCommands() {
    using enum CommandId;
    commands_->registerCommand(SaveAs, [this] { runSaveAsCommand(); });
    // Save is offered only for a project that has a file name.
    commands_->registerCommand(
        Save, [this] { saveCommand(); },
        [] { return globalsReady() && vars().doc.project && vars().doc.project->canSave(); });
    commands_->registerCommand(SaveButton, [this] { saveButtonCommand(); });
    commands_->registerCommand(OpenProject, [this] { openProjectDialog(); });
    commands_->registerCommand(Exit, [this] { close(); });
    connect(fileMenu_, &QMenu::aboutToShow, commands_, &CommandRegistry::updateCommandStates);
}

void TForm1::runSaveAsCommand() {
    TAppSettings& s = vars().services.appSettings;
    const TVLProject& project = *vars().doc.project;
    const QString start = project.canSave()
                              ? QString::fromStdString(project.fileName)
                              : dialogStartPath(QString::fromStdString(s.lastSaveAsPath));
    const QString chosen = fileDialogs().save(
        this, {QStringLiteral("Save As..."), QLatin1String(projectFilter), start});
    if (chosen.isEmpty()) {
        return;
    }
    s.lastSaveAsPath = chosen.toStdString();
    const std::string name = projectFileNameFor(chosen).toStdString();
    dropSelection();
    saveReporting([&] { return saveProject(*vars().doc.project, name); });
    s.lastOpenPath = name;
    // The save question of a close or an open reaches this outside a command run.
    commands_->updateCommandStates();
}

void TForm1::saveCommand() {
    if (!vars().doc.project->canSave()) {
        return;
    }
    dropSelection();
    saveReporting([] { return saveProjectUnderItsName(*vars().doc.project); });
}

void TForm1::saveButtonCommand() {
    if (vars().doc.project->canSave()) {
        saveCommand();
    } else {
        runSaveAsCommand();
    }
}

// Also the tick's way to open a project handed over on a command line.
void TForm1::openProjectDialog() {
    ShellState& shell = shellState();
    // The tick stays off and the window disabled while the load runs, whatever way it ends.
    struct Restore {
        TForm1& form;
        bool wasBusy;
        ~Restore() {
            form.setEnabled(true);
            shellState().timerBusy = wasBusy;
        }
    } restore{*this, shell.timerBusy};
    shell.timerBusy = true;
    setEnabled(false);
    TAppSettings& s = vars().services.appSettings;
    QString path;
    if (shell.openCommandLinePending) {
        shell.openCommandLinePending = false;
        if (askSaveWork()) {
            path = shell.commandLinePath;
        }
    } else if (askSaveWork()) {
        path =
            fileDialogs().open(this, {QStringLiteral("Open Project"), QLatin1String(projectFilter),
                                      dialogStartPath(QString::fromStdString(s.lastOpenPath))});
    }
    if (!path.isEmpty()) {
        showStatusMessage("Loading Project...", statusOkColor);
        if (loadProject(path.toStdString())) {
            showStatusMessage("Project loaded.", statusOkColor);
            s.lastOpenPath = path.toStdString();
        } else {
            showStatusMessage(projectLoadErrorText, statusErrorColor);
        }
    }
    showLoadedProject();
    setEnabled(true);
    bringForward();
}

void TForm1::showLoadedProject() {
    refreshAllViews(true, true);
    showAnimationList();
    updateBoardLayout(false);
    redrawLayerListNow();
    commands_->updateCommandStates();
    drawColorPalette(paletteImage_, vars().doc.colorPalette, -1);
    colorPanelsChanged();
    redrawLayerList(10);
}
