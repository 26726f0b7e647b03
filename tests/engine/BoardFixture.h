#pragma once

#include "EngineFixture.h"
#include "engine/Board.h"
#include "engine/BoardRender.h"
#include "engine/NullEngineView.h"

// Counts what the engine asks of the windows.
struct CountingView : NullEngineView {
    void boardChanged(TRect changed) override {
        ++boardRenders;
        boardChangedRect = changed;
    }
    void sheetViewChanged(TRect changed) override {
        ++sheetRepaints;
        sheetChangedRect = changed;
    }
    void tileBackgroundChanged() override { ++tileBackgrounds; }
    void placeTileBackground(TPoint, TPoint, bool) override { ++tileBackgroundPlacements; }
    void enableZoomItems(bool in, bool out) override {
        zoomInEnabled = in;
        zoomOutEnabled = out;
    }
    int boardRenders = 0;
    int sheetRepaints = 0;
    TRect boardChangedRect;
    TRect sheetChangedRect;
    int tileBackgrounds = 0;
    int tileBackgroundPlacements = 0;
    bool zoomInEnabled = false;
    bool zoomOutEnabled = false;
};

// A board of one image mode without sample layers, a fake clock and the counting view.
class BoardFixture : public EngineFixture {
protected:
    void startBoard(TImageMode mode) { startBoard(geometryOfMode(mode), mode); }
    void startBoard(const ModeGeometry& geometry, TImageMode mode) {
        useGeometry(geometry, mode);
        vars().services.appSettings.createSampleLayers = false;
        vars().services.clock = clock;
        setEngineView(&view);
        initBoard();
    }
    void TearDown() override {
        freeBoard();
        EngineFixture::TearDown();
    }
    // Fills part of a layer's image and all of its icon; the views are not refreshed.
    void paintLayer(int layer, TRect imagePart, TColor32 imageColor, TColor32 iconColor) {
        TLayerRec& l = vars().doc.project->layer(layer);
        l.image.fillRect(imagePart, imageColor);
        l.icon.clear(iconColor);
        vars().doc.project->markLayerChanged(layer);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    CountingView view;
};
