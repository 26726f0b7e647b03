#include "app/PeriodicTick.h"

#include "app/AnimationPreview.h"
#include "app/EditorHost.h"
#include "app/InputState.h"
#include "app/ShellState.h"
#include "engine/Board.h"
#include "engine/ColorPanels.h"
#include "engine/GeneralRoutines.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "web/WebAction.h"

#include <exception>

namespace {

constexpr int selectScreenCursor = 3;
constexpr std::int64_t workSecondMs = 1000;
constexpr int hintWidth = 105;
constexpr int hintHeight = 18;

std::int64_t updateIntervalMs(const ProgramServices& services) {
    return std::int64_t(services.updateIntervalMinutes) * 60000;
}

// Runs a deferred job once it is due.
template <typename Work> void runDue(DeferredJob job, std::int64_t now, Work work) {
    if (vars().jobs.takeDue(job, now)) {
        work();
    }
}

} // namespace

PeriodicTick::PeriodicTick(EditorHost& host) : host_(host) {}

// A web action's wait keeps the tick off as a load does: the wait's message stays on the status
// line until the result replaces it, and the seconds missed meanwhile are caught up afterwards.
void PeriodicTick::onTimer() {
    ShellState& shell = shellState();
    if (shell.timerBusy || webActionWaiting()) {
        return;
    }
    shell.timerBusy = true;
    periodicTick();
    shell.timerBusy = false;
}

// A step that fails is reported in the status line (once while it keeps failing alike) and the
// other steps still run.
template <typename Step> void PeriodicTick::guarded(Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        if (e.what() != lastFailure_) {
            lastFailure_ = e.what();
            showStatusMessage(e.what(), statusErrorColor);
        }
    }
}

void PeriodicTick::periodicTick() {
    Vars& v = vars();
    const std::int64_t now = v.services.clock->nowMs();
    if (waitsForFirstDrawing(now)) {
        return;
    }
    state.mainDrawn = state.mainShownTick != 0;
    infoWindowNavigation(now);
    guarded(
        [&] { runDue(DeferredJob::TileBackground, now, [] { layoutSheetViews(false, false); }); });
    if (shellState().openCommandLinePending) {
        guarded([&] { host_.openProject(); });
    }
    guarded([&] { countWorkTime(now); });
    guarded([&] { showWorkTime(); });
    guarded([&] { deferredJobs(now); });
    guarded([&] { helpHint(now); });
    guarded([&] { runDue(DeferredJob::Refresh, now, [] { refreshAllViews(true, false); }); });
    bool shownNow = false;
    guarded([&] { shownNow = firstShowing(now); });
    if (shownNow) {
        return;
    }
    guarded([] { tickStatusLine(); });
    guarded([&] { runDue(DeferredJob::LayerList, now, [this] { host_.redrawLayerList(); }); });
    guarded([&] { renameWatch(now); });
    guarded([&] { restartReminder(now); });
    guarded([&] { animationTick(now); });
    guarded([&] { slowJobs(now); });
    guarded([&] { updateChecks(now); });
    guarded([&] { menuLock(); });
}

// Mirrors the steps' due checks below; every step that polls (work time, hint, rename watch,
// slow jobs, update checks) keeps its period.
std::optional<std::int64_t> PeriodicTick::nextStepDue(std::int64_t now) const {
    const ShellState& shell = shellState();
    if (shell.timerBusy || webActionWaiting()) {
        return std::nullopt;
    }
    if (waitsForFirstDrawing(now)) {
        return state.mainShownTick + firstDrawingWaitMs;
    }
    const Vars& v = vars();
    const bool workTimeUnshown =
        v.doc.workTime != state.lastShownWorkTime && v.services.appSettings.showWorkTime;
    EarliestDue due;
    if (shell.openCommandLinePending || shell.updateRequested || state.showMainPending ||
        workTimeUnshown || inputState().shortcutsEnabled != state.lastShortcutsEnabled) {
        due.at(now);
    }
    if (infoWindowWaits()) {
        due.after(state.mainShownTick + helpAfterShowingMs);
    }
    due.merge(v.jobs.nextDue(DeferredJob::TileBackground));
    due.after(shell.workTimeTick + workSecondMs);
    due.merge(v.jobs.nextDue(DeferredJob::TilePreview));
    if (!state.windowBoundsRecorded) {
        due.after(shell.windowBoundsDueTick);
    }
    if (!v.services.appSettings.hideHints && host_.programInForeground()) {
        due.at(state.hintDueTick);
    }
    due.merge(v.jobs.nextDue(DeferredJob::Refresh));
    due.merge(v.services.statusLine.nextDueTick());
    due.merge(v.jobs.nextDue(DeferredJob::LayerList));
    due.at(state.renameCheckDueTick);
    if (v.services.restartRequired) {
        due.at(state.newVersionDueTick);
        if (state.blinkCount > 0) {
            due.at(state.blinkDueTick);
        }
    }
    due.merge(animationPreview().nextDueTick());
    due.after(state.slowJobsDueTick);
    due.after(shell.lastUpdateCheck + updateIntervalMs(v.services));
    return due.value();
}

bool PeriodicTick::infoWindowWaits() const {
    const ShellState& shell = shellState();
    return shell.pendingHelpUrl != shell.lastHelpUrl && state.mainShownTick != 0 &&
           host_.mainWindowVisible() && host_.infoWindowShowing();
}

// The Info Window follows the help page asked for last, once the main window has been on screen
// for a second. A page that fails counts as shown.
void PeriodicTick::infoWindowNavigation(std::int64_t now) {
    ShellState& shell = shellState();
    if (now - state.mainShownTick <= helpAfterShowingMs || !infoWindowWaits()) {
        return;
    }
    shell.lastHelpUrl = shell.pendingHelpUrl;
    try {
        host_.navigateInfoWindow(shell.lastHelpUrl);
    } catch (const std::exception&) {
    }
}

// Whole seconds of work: a second counts while one of the program's windows is active and the
// mouse has moved within the last minute. Missed seconds are caught up one by one, each tested
// against the same cursor position.
void PeriodicTick::countWorkTime(std::int64_t now) {
    ShellState& shell = shellState();
    if (now <= shell.workTimeTick + workSecondMs) {
        return;
    }
    const QPoint cursor = host_.cursorPos();
    const bool foreground = host_.programInForeground();
    Vars& v = vars();
    while (now > shell.workTimeTick + workSecondMs) {
        shell.workTimeTick += workSecondMs;
        state.idleSeconds = cursor == state.lastWorkCursorPos ? state.idleSeconds + 1 : 0;
        state.lastWorkCursorPos = cursor;
        if (foreground && state.idleSeconds < idleLimitSeconds) {
            ++v.doc.workTime;
            ++v.services.appSettings.statsTotalTime;
        }
    }
}

void PeriodicTick::showWorkTime() {
    const Vars& v = vars();
    if (v.doc.workTime == state.lastShownWorkTime || !v.services.appSettings.showWorkTime) {
        return;
    }
    state.lastShownWorkTime = v.doc.workTime;
    host_.showWorkTime(QString::fromStdString(formatSeconds(v.doc.workTime) + " [" +
                                              formatSeconds(v.services.appSettings.statsTotalTime) +
                                              "]"));
}

void PeriodicTick::deferredJobs(std::int64_t now) {
    runDue(DeferredJob::TilePreview, now, [] { drawTilePreview(); });
    if (!state.windowBoundsRecorded && now > shellState().windowBoundsDueTick) {
        state.windowBoundsRecorded = true;
        host_.recordWindowBounds();
    }
}

// "Press ESC for Help" at the top right of a tool window once the cursor, moved over it, has
// rested there for eight checks; a window that came up under a cursor at rest gets none.
void PeriodicTick::helpHint(std::int64_t now) {
    if (now < state.hintDueTick || vars().services.appSettings.hideHints ||
        !host_.programInForeground()) {
        return;
    }
    InputState& input = inputState();
    state.lastHintCursorPos = input.hintCursorPos;
    input.hintCursorPos = host_.cursorPos();
    // The first reading says where the cursor is, not that it moved.
    const bool moved = state.hintCursorRead && input.hintCursorPos != state.lastHintCursorPos;
    state.hintCursorRead = true;
    if (moved) {
        state.hintRestCount = 0;
        host_.hideHint();
        const auto window = host_.toolWindowAt(input.hintCursorPos);
        state.hintMovedOver = window && window->inView ? window->name : QString();
    } else {
        ++state.hintRestCount;
    }
    if (state.hintRestCount == hintRestChecks && !state.hintMovedOver.isEmpty()) {
        if (const auto window = host_.toolWindowAt(input.hintCursorPos);
            window && window->inView && window->name == state.hintMovedOver) {
            const QRect r = window->screenRect;
            state.hintRect =
                QRect(r.left() + r.width() - hintWidth, r.top(), hintWidth, hintHeight);
            host_.showHint(window->widget, state.hintRect);
        }
    }
    state.hintDueTick = now + hintCheckMs;
}

// The tick that shows the main window ends there, and the next waits until the window is drawn:
// the work after it (the update check above all, whose threads load the network libraries) would
// hold up its first drawing.
bool PeriodicTick::firstShowing(std::int64_t now) {
    if (state.showMainPending && host_.showMainWindow()) {
        state.showMainPending = false;
        state.mainShownTick = now;
        return true;
    }
    return false;
}

bool PeriodicTick::waitsForFirstDrawing(std::int64_t now) const {
    return state.mainShownTick != 0 && !state.mainDrawn &&
           now < state.mainShownTick + firstDrawingWaitMs && !host_.mainWindowDrawn();
}

void PeriodicTick::renameWatch(std::int64_t now) {
    if (now < state.renameCheckDueTick) {
        return;
    }
    if (host_.renamePanelVisible() && !host_.renameEditFocused()) {
        host_.closeRenamePanel();
    }
    state.renameCheckDueTick = now + renameCheckMs;
}

// Once an update waits for a restart, its window comes back every ten minutes and blinks.
void PeriodicTick::restartReminder(std::int64_t now) {
    if (!vars().services.restartRequired) {
        return;
    }
    if (now >= state.newVersionDueTick) {
        state.newVersionDueTick = now + newVersionRepeatMs;
        host_.showNewVersionWindow();
        state.blinkCount = blinkTimes;
    }
    if (state.blinkCount > 0 && now >= state.blinkDueTick) {
        host_.blinkNewVersionWindow();
        --state.blinkCount;
        state.blinkDueTick = now + blinkMs;
    }
}

void PeriodicTick::slowJobs(std::int64_t now) {
    if (now <= state.slowJobsDueTick) {
        return;
    }
    ColorPanelState& panels = vars().caches.colorPanels;
    const TAppSettings& s = vars().services.appSettings;
    if (state.hueFieldPending) {
        if (drawHueLightnessField(panels.colorSelect, state.hueFieldStrip, state.hueFieldParam)) {
            state.hueFieldPending = false;
        } else {
            ++state.hueFieldStrip;
        }
        vars().services.view->colorPanelsChanged();
    }
    if (panels.mixerPending) {
        panels.mixerPending = false;
        drawColorMixer(panels.mixer, s.mixerColor1, s.mixerColor2, s.mixerSteps);
        vars().services.view->colorPanelsChanged();
    }
    screenColorPick();
    Vars& v = vars();
    if (v.jobs.takeDue(DeferredJob::UsedColors, now) && !updateUsedColors()) {
        v.jobs.schedule(DeferredJob::UsedColors, now + slowJobsMs);
    }
    state.slowJobsDueTick = now + slowJobsMs;
}

// Ctrl+Shift with the Select tool takes the colour under the mouse from anywhere on the screen.
void PeriodicTick::screenColorPick() {
    Vars& v = vars();
    if (host_.ctrlAndShiftHeld() && v.tools.currentTool == toolSelect) {
        state.screenPickActive = true;
        if (const auto colour = host_.screenPixel(host_.cursorPos())) {
            v.services.appSettings.primaryColor = *colour;
            drawColorPanels(true);
        }
        host_.setScreenCursor(selectScreenCursor);
    } else if (state.screenPickActive) {
        if (v.services.appSettings.brushAfterColorSelect) {
            v.services.view->setTool(inputState().previousTool == toolFill ? toolFill : toolBrush,
                                     false);
        }
        state.screenPickActive = false;
        host_.setScreenCursor(0);
    }
}

void PeriodicTick::updateChecks(std::int64_t now) {
    ShellState& shell = shellState();
    const Vars& v = vars();
    if (now - shell.lastUpdateCheck > updateIntervalMs(v.services)) {
        if (v.services.appSettings.updateEvery10Min && host_.mainWindowVisible()) {
            host_.startUpdate();
        }
        shell.lastUpdateCheck = now;
    }
    if (shell.updateRequested) {
        shell.updateRequested = false;
        host_.startUpdate();
    }
}

void PeriodicTick::menuLock() {
    const bool enabled = inputState().shortcutsEnabled;
    if (enabled != state.lastShortcutsEnabled) {
        host_.enableMainMenu(enabled);
        state.lastShortcutsEnabled = enabled;
    }
}
