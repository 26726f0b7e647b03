#pragma once

#include "engine/AppSettings.h"
#include "engine/Bitmap32.h"
#include "engine/UsedColors.h"

#include <cstdint>
#include <string>
#include <vector>

// The "Color" window: the front swatch (left button colour) over the back swatch (right button
// colour), or the Alpha-tool variants with `alphaColor` hatched, and the two corner marks.
struct ColorWindowGeometry {
    int width = 0;
    int height = 0;
    TRect front() const { return {5, 5, 2 * (width / 3), 2 * (height / 3)}; }
    TRect back() const { return {width / 3, height / 3, width - 5, height - 5}; }
    TRect betweenSwatches() const { return {5, 5, width - 5, height - 5}; }
};

void drawColorWindow(Bitmap32& image, TColor windowColor, const TAppSettings& settings,
                     int currentTool);

// The Color Shading panel: 78 lightness steps of a colour in 15-pixel swatches, 13 to a row
// (moving the selection up or down a row moves it by 13).
inline constexpr int pickerSwatchSize = 15;
inline constexpr int shadingColumns = 13;
inline constexpr int shadingStepCount = 78;
inline constexpr TPoint shadingImageSize{shadingColumns * pickerSwatchSize + 2,
                                         shadingStepCount / shadingColumns* pickerSwatchSize + 2};
inline constexpr int usedColorCellSize = 25;

// The colour at lightness 3i + 3 for i = 1..78, hue and saturation kept; `selectedIndex` is the
// entry closest in lightness to the colour.
void buildShadingList(TColor color, std::vector<TColor>& list, int& selectedIndex);
// The entry whose lightness differs least from the colour's (the first on ties); -1 if empty.
int findClosestColorIndex(TColor color, const std::vector<TColor>& list);
// Where entry k of a swatch grid lies, or an empty rectangle when it does not fit.
TRect swatchRect(const Bitmap32& bitmap, int k, int swatchSize);
// White ground with a frame; entry k at swatchRect; the selected entry framed in white on dark
// colours and in black on light ones. Entries that do not fit are left out.
void drawColorSwatches(Bitmap32& bitmap, const std::vector<TColor>& list, int selectedIndex,
                       int swatchSize);

// The Color Mixer: n + 1 numbered bands from `first` to `last`.
inline constexpr int minMixerSteps = 2;
inline constexpr int maxMixerSteps = 19;
int clampedMixerSteps(int steps);
void drawColorMixer(Bitmap32& image, TColor first, TColor last, int steps);
// The outline of a mixer colour's shape: white on dark colours, black on light ones.
TColor mixerShapePen(TColor color);

// The Color Select field: hue across, saturation up, at lightness 128, refined band by band.
// The first call (startColumn 0) clears the field; the result is true once it is complete.
inline constexpr int hueFieldBandCount = 40;
bool drawHueLightnessField(Bitmap32& image, int startColumn, int bandCount);
// Where a colour lies in the field.
TPoint colorToSelectPos(const Bitmap32& image, TColor color);

// The colour dialog's 16 custom colours: "ColorA" the primary colour, "ColorB".."ColorP" the
// used colours in the order shown, "ffffff" for slots beyond them.
std::vector<std::string> customColorEntries(TColor primary, const std::vector<TColor>& used);

// The pictures and state of the colour tool windows. The windows size the pictures and show
// them; the engine paints them.
struct ColorPanelState {
    TColor windowColor = 0xF0F0F0; // background of the Color window
    Bitmap32 colorWindow;
    Bitmap32 shading{shadingImageSize.x, shadingImageSize.y};
    Bitmap32 usedColors;
    Bitmap32 mixer;
    Bitmap32 colorSelect;

    std::vector<TColor> pickerColorList; // the shading swatches
    int pickerSelectedIndex = -1;
    UsedColorSet usedColorScan; // what the used-colour scan has found so far
    // A cell the scan has begun but not finished: it goes on from `row` at the next tick.
    struct {
        TPoint cell;
        int row = 0;
        bool pending = false;
    } usedColorSlice;
    std::vector<TColor> usedColorList;     // the used colours in hue order, as far as shown
    std::vector<std::string> customColors; // "ColorA=..." .. "ColorP=..." of the colour dialog
    TPoint primaryMarker;                  // centres of the two Color Select markers
    TPoint secondaryMarker;
    bool mixerPending = false; // the tick redraws the mixer ramp

    bool colorSelectDragging = false;
    int colorSelectButton = 0; // 0 left, 1 right
    bool colorSelectToMixer = false;
    std::int64_t lastColorClickTick = 0;
};

// Repaints the Color window, the dialog's custom colours and the marker places, and with
// `updateShading` rebuilds and redraws the shading swatches; then the windows show them.
void drawColorPanels(bool updateShading);

// One step of the used-colour scan, run by the periodic tick: the first step takes the icon (in
// the sprite-sheet mode), the first cell and the current cell, every later one up to five more
// cells. Each step shows the colours found so far in hue order; true once every cell is read.
bool updateUsedColors();
