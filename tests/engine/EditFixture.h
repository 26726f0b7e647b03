#pragma once

#include "BoardFixture.h"
#include "ScriptedPrompts.h"
#include "engine/ImageModes.h"
#include "engine/RectSelection.h"
#include "engine/Tools.h"
#include "engine/VlProj.h"

#include <vector>

// The main window's side of the edit commands: the tool setter (which stores a step, as the
// real one does through its colour-change commit) and the menu state.
struct EditView : CountingView {
    void setTool(int tool, bool force) override {
        Vars& v = vars();
        if (v.tools.selectionDragging || (tool == v.tools.currentTool && !force)) {
            return;
        }
        if (v.tools.selectionActive && tool != toolRect) {
            dropSelection();
        }
        v.tools.currentTool = std::uint8_t(tool);
        v.doc.project->saveHistoryIfChanged();
    }
    void enablePasteItems(bool enabled) override { pasteEnabled = enabled; }

    bool pasteEnabled = false;
};

// A custom sheet of 3 × 2 cells of 8 × 12 (no masks) with one empty layer; cell (1, 0) is
// current, at sheet pixel (8, 0).
class EditFixture : public BoardFixture {
protected:
    static constexpr TPoint cellSize{8, 12};

    void SetUp() override {
        BoardFixture::SetUp();
        startBoard(customGeometry(3, 2, cellSize), imCustom);
        setEngineView(&editView);
        setEnginePrompts(&prompts);
        vars().doc.currentCell = {1, 0};
        vars().doc.selectedSubImages = std::string(6, '0');
        refreshAllViews(true, true);
    }
    void TearDown() override {
        setEnginePrompts(nullptr);
        setEngineView(&view);
        BoardFixture::TearDown();
    }

    TLayerRec& layer() { return vars().doc.project->currentLayer(); }
    TRect cellRect(TPoint cell) const {
        return {cell.x * cellSize.x, cell.y * cellSize.y, (cell.x + 1) * cellSize.x,
                (cell.y + 1) * cellSize.y};
    }
    // An asymmetric picture in a cell, with one transparent pixel, committed to the layer.
    Bitmap32 paintCell(TPoint cell) {
        Bitmap32 picture(cellSize.x, cellSize.y);
        for (int y = 0; y < cellSize.y; ++y) {
            for (int x = 0; x < cellSize.x; ++x) {
                picture.setPixel(x, y,
                                 0xFF000000u | TColor32(x * 30 + cell.x) << 16 |
                                     TColor32(y * 20 + cell.y) << 8 | 0x40);
            }
        }
        picture.setPixel(2, 3, transparentWhite);
        Vars& v = vars();
        v.doc.currentImage.draw(cell.x * cellSize.x, cell.y * cellSize.y, picture);
        v.doc.project->updateBitmap(v.doc.currentImage, false, true);
        refreshAllViews(true, true);
        return picture;
    }
    Bitmap32 layerCell(TPoint cell) { return layer().image.copyRect(cellRect(cell)); }
    std::string statusText() const { return vars().services.statusLine.look().text; }

    EditView editView;
    ScriptedPrompts prompts;
};
