/*
 * Holds the single shared `Vars` instance and the helpers that reach into it. `initGlobals`
 * replaces any earlier instance with a new one. It fills in the program folder, the service
 * settings read from that folder, the start-up tips and the default settings; `freeGlobals`
 * destroys the instance. Every other function here goes through `vars()`, so each one must run
 * between those two calls. The status and log helpers forward to the status line, the log lines
 * and the view held in `services`.
 */
#include "engine/Vars.h"

#include "engine/ProgramFolder.h"

#include <cassert>

namespace {

// Empty until initGlobals runs and empty again after freeGlobals; globalsReady tests exactly this
// pointer.
std::unique_ptr<Vars> state;

std::vector<std::string> startUpTips() {
    return {
        "You can move your drawing board by pressing CTRL and then using the ARROW keys?",
        "You can zoom in the Animation Window, using the magnifying glass?",
        "You can use CTRL + T to zoom your selection? Very easy to use for Icons!",
        "There is a manual and a quick example? Search the help menu!",
        "There is a twitter feed for the Tamberly! Follow @dunmoor for latest changes!",
        "You can change the background of the Animation Window by clicking on it?",
    };
}

} // namespace

void setSettingsDefaults(TAppSettings& s, const std::string& folder) {
    s.updateOnStart = true;
    s.updateEvery10Min = true;
    s.showTipsOnStart = true;
    s.primaryColor = 0;
    // Interface colours are in 0x00BBGGRR order, so 0xFFFFFF is white, 0x008000 below is green and
    // mixerColor1's 255 is red.
    s.secondaryColor = 0xFFFFFF;
    s.zoomLevel = 15;
    s.boardScrollX = 0;
    s.boardScrollY = 0;

    s.alphaColor = 0x008000;
    s.brushSize = 1;
    s.showGrid = true;
    s.gridColor = 0x808080;
    s.brushAfterColorSelect = true;
    s.alphaOnRightClick = true;
    s.mixerSteps = 9;
    s.windowState = 0;
    s.useLayersForIcon = false;
    s.hideHints = false;
    s.defaultCursorOnly = false;
    s.fileTypeLinked = false;
    s.animBackground = 0;

    // The default file paths sit in the program folder; the open path is a wildcard pattern rather
    // than a file.
    s.lastOpenPath = folder + "*.vlp";
    s.lastSaveAsPath = folder + "myProject.vlp";
    s.lastIconImportPath = folder + "Icon.png";
    s.lastIconExportPath = folder + "Icon.png";
    s.lastImageImportPath = folder + "Image.png";
    s.lastImageExportPath = folder + "Image.png";

    s.gradeRange = 80;
    s.gradeTwoByTwo = false;
    s.createSampleLayers = true;
    s.attachWindows = true;
    s.mixerColor1 = 255;
    s.mixerColor2 = 0xFF0000;
    s.imageMode = imSpriteSheet;

    s.hideTileBackground = false;
    s.statsTotalTime = 0;
    s.showWorkTime = true;
    s.statsId.clear();
    s.statsHash.clear();
}

Vars& vars() {
    // The check exists only where asserts are compiled in.
    assert(state && "initGlobals has not run");
    return *state;
}

bool globalsReady() {
    return state != nullptr;
}

void initGlobals() {
    initGlobals(defaultProgramFolder());
}

void initGlobals(const std::string& programFolder) {
    // Assigning a new instance destroys any earlier one, so a second initGlobals starts again from
    // fresh state.
    state = std::make_unique<Vars>();
    ProgramServices& services = state->services;
    services.programFolder = programFolder;
    services.service = loadServiceSettings(programFolder);
    services.tipsList = startUpTips();
    setSettingsDefaults(services.appSettings, programFolder);
}

void freeGlobals() {
    state.reset();
}

void showStatusMessage(const std::string& text, TColor color) {
    ProgramServices& services = vars().services;
    // The current clock time goes with the message so the status line can schedule its later fade
    // and clear steps from it.
    services.statusLine.show(text, color, services.clock->nowMs());
}

void addLogLine(const std::string& text) {
    vars().services.logLines.add(text);
}

void appendToLastLogLine(const std::string& text) {
    vars().services.logLines.appendToLast(text);
}

void tickStatusLine() {
    ProgramServices& services = vars().services;
    // tick yields a look only when a step is due, so the view is not redrawn on ticks where
    // nothing changes.
    if (auto look = services.statusLine.tick(services.clock->nowMs())) {
        services.view->showStatus(*look);
    }
}

void setEngineView(EngineView* view) {
    vars().services.setView(view);
}

void setEnginePrompts(EnginePrompts* prompts) {
    vars().services.setPrompts(prompts);
}
