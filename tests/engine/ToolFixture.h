#pragma once

#include "BoardFixture.h"
#include "engine/Tools.h"

#include <vector>

inline constexpr TColor red = 0x0000FF;
inline constexpr TColor32 redPixel = 0xFFFF0000;
inline constexpr TColor green = 0x00FF00;
inline constexpr TColor32 greenPixel = 0xFF00FF00;

// The board's view, also counting colour-panel repaints.
struct ToolView : CountingView {
    void colorPanelsChanged() override { ++colorPanelRepaints; }
    int colorPanelRepaints = 0;
};

// A sprite-sheet board (cell 24 × 32, current cell (1, 2) at sheet pixel (24, 64)) with one
// empty layer, primary red and secondary green.
class ToolFixture : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        startBoard(imSpriteSheet);
        setEngineView(&toolView);
        Vars& v = vars();
        v.services.appSettings.primaryColor = red;
        v.services.appSettings.secondaryColor = green;
        v.services.appSettings.brushSize = 1;
        v.services.appSettings.alphaOnRightClick = false;
        refreshAllViews(true, true);
    }
    void TearDown() override {
        setEngineView(&view);
        BoardFixture::TearDown();
    }

    // One stroke as the board sends it: down, moves, and up for the left button only.
    void stroke(std::uint8_t tool, std::vector<TPoint> points, std::uint8_t button = 0) {
        Vars& v = vars();
        v.tools.currentTool = tool;
        v.tools.boardMouseButton = button;
        v.tools.boardMouseDown = true;
        toolAction(points.front(), phaseDown);
        for (std::size_t i = 1; i < points.size(); ++i) {
            toolAction(points[i], phaseMove);
        }
        v.tools.boardMouseDown = false;
        if (button == 0) {
            toolAction(points.back(), phaseUp);
        }
    }

    TLayerRec& layer() { return vars().doc.project->currentLayer(); }
    // A pixel of the current cell in the layer (what was committed).
    TColor32 cellPixel(int x, int y) { return layer().image.pixel(24 + x, 64 + y); }
    void setCellPixels(TRect r, TColor32 c) {
        Bitmap32& work = vars().doc.currentImage;
        work.fillRect({24 + r.left, 64 + r.top, 24 + r.right, 64 + r.bottom}, c);
        vars().doc.project->updateBitmap(work, false, true);
    }
    std::size_t steps() { return layer().steps.size(); }

    ToolView toolView;
};
