// Commands that reach the maker's web service: Export to Web, the online settings slots, the
// updates, the documentation pages, and the New Version Available window's buttons; with them
// the variable dump of the File menu.
#include "app/CommandRegistry.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "engine/ImageModes.h"
#include "engine/RectSelection.h"
#include "engine/ShellRoutines.h"
#include "engine/VarDump.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"
#include "web/ExportToWeb.h"
#include "web/MyUpdate.h"
#include "web/SettingsStore.h"
#include "web/UploadTime.h"
#include "web/WebProtocol.h"

#include <QCoreApplication>
#include <algorithm>
#include <string_view>

// Each slot name and page path is copied into its own lambda, so the handler keeps its value after
// the local arrays here go out of scope.
void TForm1::connectWebCommands() {
    using enum CommandId;
    commands_->registerCommand(ExportToWeb, [this] { exportToWeb(); });
    const std::pair<CommandId, const char*> saveSlots[] = {
        {SaveSettingsRed, "Red"}, {SaveSettingsBlue, "Blue"}, {SaveSettingsWhite, "White"}};
    for (const auto& [id, slot] : saveSlots) {
        commands_->registerCommand(id, [this, slot = slot] { setSaver(slot); });
    }
    const std::pair<CommandId, const char*> loadSlots[] = {
        {LoadSettingsRed, "Red"}, {LoadSettingsBlue, "Blue"}, {LoadSettingsWhite, "White"}};
    for (const auto& [id, slot] : loadSlots) {
        commands_->registerCommand(id, [this, slot = slot] { setLoader(slot); });
    }
    // The URL is built on each press from the current service settings, not once at registration,
    // so a changed service is used at once.
    commands_->registerCommand(
        Update, [] { startUpdater(serviceUrl(vars().services.service, updaterUrl)); });
    // Each toggle flips the stored setting in place, so two presses restore it; updateBtns runs
    // after the flip and sees the new value.
    commands_->registerCommand(UpdateOnStart, [this] {
        vars().services.appSettings.updateOnStart = !vars().services.appSettings.updateOnStart;
        updateBtns(nullptr, false);
    });
    commands_->registerCommand(UpdateEvery10Min, [this] {
        vars().services.appSettings.updateEvery10Min =
            !vars().services.appSettings.updateEvery10Min;
        updateBtns(nullptr, false);
    });
    const std::pair<CommandId, std::string_view> pages[] = {
        {Manual, manualUrl}, {Faq, troubleshootingUrl}, {QuickExample, quickExampleUrl}};
    for (const auto& [id, path] : pages) {
        commands_->registerCommand(
            id, [path = path] { openUrlInBrowser(serviceUrl(vars().services.service, path)); });
    }
    commands_->registerCommand(VarDump, [] { createVarDump(*vars().doc.project); });
    commands_->registerCommand(RestartNow, [this] { restartCommand(); });
    // Window 14 is New Version Available in the tool window table; Restart Later only hides it and
    // leaves the update alone.
    commands_->registerCommand(RestartLater, [this] { toolWindow(14)->hide(); });
}

// Picks the upload routine by image mode. A sprite sheet first needs a valid and visible current
// layer. Any mode not listed stops with a status message before anything is sent.
void TForm1::exportToWeb() {
    dropSelection();
    Vars& v = vars();
    // Chosen in the switch, so the status messages and the call below are shared by all three
    // routines.
    bool (*upload)(const Document&, const ViewCaches&, ProgramServices&) = nullptr;
    switch (v.services.appSettings.imageMode) {
    case imSpriteSheet:
        if (!v.doc.project->currentLayerValid()) {
            showStatusMessage("Please select a layer first!", statusErrorColor);
            return;
        }
        if (!v.doc.project->currentLayer().visible) {
            showStatusMessage("The selected layer has to be visible!", statusErrorColor);
            return;
        }
        upload = uploadImageToWeb;
        break;
    case imAnimation:
    case imCustom:
        upload = uploadCustomToWeb;
        break;
    case imTileSet:
        upload = uploadTileToWeb;
        break;
    default:
        showStatusMessage("The upload for this format has not been enabled yet.", statusOkColor);
        return;
    }
    showStatusMessage("Uploading... please wait!", statusOkColor);
    // The tick stays off during the wait, so the message goes on the window now.
    showStatus(vars().services.statusLine.look());
    // Lets the pending events run, so the Uploading text is on screen before the upload blocks
    // this thread until it returns.
    QCoreApplication::processEvents();
    startStatisticsPost();
    if (upload(v.doc, v.caches, v.services)) {
        showStatusMessage("Upload complete!", statusOkColor);
    } else {
        showStatusMessage("Error while uploading!", statusErrorColor);
    }
}

// The stats hash is recomputed from the service key, id and total time before settings(true) and
// the online save, so what is saved carries a hash that matches its values.
void TForm1::setSaver(const std::string& id) {
    TAppSettings& s = vars().services.appSettings;
    s.statsHash = statsGuardHash(vars().services.service.apiKey, s.statsId, s.statsTotalTime);
    settings(true);
    saveSettingsOnline(vars().services, id);
}

// Settings from another installation never take over this installation's statistics identity.
void TForm1::setLoader(const std::string& id) {
    TAppSettings& s = vars().services.appSettings;
    // Taken before the load, which may overwrite these fields through s.
    const std::string ownId = s.statsId;
    const std::int32_t ownTime = s.statsTotalTime;
    // A failed load also skips settings(false), applyOptionEffects and the identity restore below.
    if (!loadSettingsOnline(vars().services, id)) {
        return;
    }
    settings(false);
    applyOptionEffects();
    // With a different id, the loaded identity is dropped and both own values come back. With the
    // same id, the larger total time wins: own 500 and loaded 320 keep 500.
    if (s.statsId != ownId) {
        s.statsId = ownId;
        s.statsTotalTime = ownTime;
    } else {
        s.statsTotalTime = std::max(s.statsTotalTime, ownTime);
    }
}

// While the updater still swaps files a restart would start a half-replaced program.
void TForm1::restartCommand() {
    if (vars().services.updaterRunning) {
        return;
    }
    // Asks only when the project has unsaved changes, and anything but Yes cancels. An unchanged
    // project restarts without asking.
    if (vars().doc.project->hasChangedSinceLastSave() &&
        askMessage("This will discard all unsaved changes! Do you want to restart?",
                   MessageKind::Warning, {ModalResult::Yes, ModalResult::No}) != ModalResult::Yes) {
        return;
    }
    // The flag is set before close(), so everything that runs during closing already sees it.
    shellState().restartOnClose = true;
    close();
}
