#pragma once

#include "engine/EngineView.h"

// A view without windows: it shows nothing and ignores tool and mode changes. The engine uses it
// while no window is attached; tests override what they watch.
class NullEngineView : public EngineView {
public:
    void showStatus(const StatusLook&) override {}
    void boardChanged(TRect) override {}
    void sheetViewChanged(TRect) override {}
    void iconViewChanged() override {}
    void tilePreviewChanged() override {}
    void tileBackgroundChanged() override {}
    void placeBoard(TPoint, TPoint, bool) override {}
    TPoint boardContainerSize() const override { return {}; }
    void placeTileBackground(TPoint, TPoint, bool) override {}
    void enableZoomItems(bool, bool) override {}
    void showLayerListLoading() override {}
    void colorPanelsChanged() override {}
    void setTool(int, bool) override {}
    int previousTool() const override { return 0; }
    void refreshAfterModeChange(bool) override {}
    void enablePasteItems(bool) override {}
};
