#pragma once

#include "engine/EnginePrompts.h"

#include <optional>
#include <string>
#include <vector>

// The user's side of the engine's questions: answers as the test sets them, and a record of
// what was asked.
struct ScriptedPrompts : EnginePrompts {
    ModalResult askMessage(const std::string& text, MessageKind,
                           std::vector<ModalResult>) override {
        questions.push_back(text);
        return answer;
    }
    std::optional<TColor> chooseColor(TColor initial) override {
        dialogStarts.push_back(initial);
        return dialogAnswer;
    }
    void runSaveAsCommand() override { ++saveAsRuns; }

    std::vector<std::string> questions;
    ModalResult answer = ModalResult::None;
    std::vector<TColor> dialogStarts;
    std::optional<TColor> dialogAnswer;
    int saveAsRuns = 0;
};
