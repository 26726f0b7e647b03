#include "engine/Vars.h"

#include "engine/Hashes.h"
#include "engine/NullEngineView.h"
#include "engine/ProgramFolder.h"
#include "engine/VlProj.h"

#include <cassert>

namespace {

std::unique_ptr<Vars> state;

EngineView& silentView() {
    static NullEngineView view;
    return view;
}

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

namespace {

TilePreviewGrid identityTileGrid() {
    TilePreviewGrid grid{};
    for (int c = 0; c < tilePreviewColumns; ++c) {
        for (int r = 0; r < tilePreviewRows; ++r) {
            grid[c][r] = {c, r};
        }
    }
    return grid;
}

} // namespace

Vars::Vars() : clock(std::make_shared<SteadyClock>()), view(&silentView()) {}

Vars::~Vars() = default;

Vars& vars() {
    assert(state && "initGlobals has not run");
    return *state;
}

bool globalsReady() {
    return state != nullptr;
}

// Reading the whole program file costs tens of milliseconds, so only an upload that sends the
// digest pays for it, and once.
const std::string& programMd5() {
    static const std::string digest = FileMd5Hex(programFilePath());
    return digest;
}

void initGlobals() {
    initGlobals(defaultProgramFolder());
}

void initGlobals(const std::string& programFolder) {
    state = std::make_unique<Vars>();
    Vars& v = *state;
    v.programFolder = programFolder;
    v.service = loadServiceSettings(programFolder);

    v.tipsList = startUpTips();
    setSettingsDefaults(v.appSettings, programFolder);
    v.tilePreviewGrid = identityTileGrid();
    v.sheetSelectionOverlay.setDrawMode(DrawMode::Blend);
    v.sheetMarkLayer.setDrawMode(DrawMode::Blend);
}

void freeGlobals() {
    state.reset();
}

void showStatusMessage(const std::string& text, TColor color) {
    Vars& v = vars();
    v.statusLine.show(text, color, v.clock->nowMs());
}

void addLogLine(const std::string& text) {
    vars().logLines.add(text);
}

void appendToLastLogLine(const std::string& text) {
    vars().logLines.appendToLast(text);
}

void tickStatusLine() {
    Vars& v = vars();
    if (auto look = v.statusLine.tick(v.clock->nowMs())) {
        v.view->showStatus(*look);
    }
}

void setEngineView(EngineView* view) {
    Vars& v = vars();
    v.view = view ? view : &silentView();
}
