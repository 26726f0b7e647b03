#pragma once

#include "engine/EngineView.h"

// A view without windows: it shows nothing, cancels every dialog and question and ignores tool
// and mode changes. The engine uses it while no window is attached; tests override what they watch.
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
    std::optional<TColor> chooseColor(TColor) override { return std::nullopt; }
    void setTool(int, bool) override {}
    int previousTool() const override { return 0; }
    ModalResult askMessage(const std::string&, MessageKind, std::vector<ModalResult>) override {
        return ModalResult::None;
    }
    void refreshAfterModeChange(bool) override {}
    void runSaveAsCommand() override {}
    void enablePasteItems(bool) override {}
    void openCellPopup() override {}
};
