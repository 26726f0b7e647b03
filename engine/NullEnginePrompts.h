#pragma once

#include "engine/EnginePrompts.h"

// Prompts without windows: every question and dialog is cancelled. The engine uses them while
// no window is attached; tests override what they answer.
class NullEnginePrompts : public EnginePrompts {
public:
    ModalResult askMessage(const std::string&, MessageKind, std::vector<ModalResult>) override {
        return ModalResult::None;
    }
    std::optional<TColor> chooseColor(TColor) override { return std::nullopt; }
    void runSaveAsCommand() override {}
};
