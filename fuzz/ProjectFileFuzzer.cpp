// The project loader on any bytes; an accepted file saves and loads back the same project.
#include "FuzzCheck.h"
#include "FuzzEngine.h"
#include "engine/ProjectFile.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Everything a project file carries, as loaded.
struct Loaded {
    TPoint imageSize, cellSize, lastCell, currentCell;
    int mode = 0;
    int current = 0;
    std::vector<std::string> names;
    std::vector<bool> visible;
    std::vector<Bitmap32> images, icons;
    std::vector<std::string> animation;
    TilePreviewGrid tiles{};
    std::int32_t workTime = 0;
    std::string projectId, selection;
    std::array<TColor, paletteColorCount> palette{};
};

// Copies the state out of the engine's globals, so that the first load can still be compared after
// the second load replaces it.
Loaded loaded() {
    const Vars& v = vars();
    // The fields are initialised in member order. The four empty braces are names, visible, images
    // and icons, which the loop below fills.
    Loaded s{v.doc.imageSize,
             v.doc.cellSize,
             v.doc.lastCell,
             v.doc.currentCell,
             v.services.appSettings.imageMode,
             v.doc.project->current,
             {},
             {},
             {},
             {},
             v.doc.animationList,
             v.doc.tilePreviewGrid,
             v.doc.workTime,
             v.doc.projectId,
             v.doc.selectedSubImages,
             v.doc.colorPalette};
    for (const auto& layer : v.doc.project->layers) {
        s.names.push_back(layer->name);
        s.visible.push_back(layer->visible);
        s.images.push_back(layer->image);
        s.icons.push_back(layer->icon);
    }
    return s;
}

} // namespace

// Called once before any input, either by libFuzzer or by the replay main when this symbol is
// linked in.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A rejected input ends the run quietly. Only an accepted file has to survive the save and
    // load.
    if (!loadProject(writeFuzzInput("input.vlp", data, size))) {
        return 0;
    }
    // This is taken before saving because the loadProject call below replaces the whole project.
    const Loaded first = loaded();
    // The save goes to its own path, so the input file stays as it was read.
    fuzzCheck(saveProject(*vars().doc.project, fuzzPath("saved.vlp")), "a loaded project saves");
    fuzzCheck(loadProject(fuzzPath("saved.vlp")), "a saved project loads");
    const Loaded second = loaded();
    // Geometry, mode and the current layer and cell must come back exactly as they were.
    fuzzCheck(first.mode == second.mode && first.imageSize == second.imageSize &&
                  first.cellSize == second.cellSize && first.lastCell == second.lastCell &&
                  first.currentCell == second.currentCell && first.current == second.current,
              "geometry and current layer and cell");
    fuzzCheck(first.visible == second.visible && first.images == second.images &&
                  first.icons == second.icons,
              "layers");
    // Text fields hold 255 bytes: longer names and identities (from older files in Windows-1252)
    // are cut as they are written, and a cut name may then be made unique anew.
    const bool namesFit = std::all_of(first.names.begin(), first.names.end(),
                                      [](const std::string& n) { return n.size() <= 255; });
    fuzzCheck(!namesFit || first.names == second.names, "layer names");
    fuzzCheck(first.animation == second.animation && first.tiles == second.tiles &&
                  first.selection == second.selection && first.palette == second.palette,
              "animation, tiles, selection and palette");
    // Work time must always match. An identity longer than 255 bytes is exempt because it is cut
    // when written.
    fuzzCheck(first.workTime == second.workTime &&
                  (first.projectId.size() > 255 || first.projectId == second.projectId),
              "work time and identity");
    return 0;
}
