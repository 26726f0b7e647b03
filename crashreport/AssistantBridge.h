#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class INVAssistant; // an assistant of modal pages, made by the assistant engine
class TIQESettings;

// An assistant as a settings key defines it: "name|title|form|form...".
struct AssistantDefinition {
    std::string name;
    std::string title;
    std::vector<std::string> forms;
};

// The assistant engine and the forms reach the settings through this bridge; until they are
// installed, no assistant is made and nothing is filled or stored.
struct AssistantBridge {
    std::function<std::shared_ptr<INVAssistant>(TIQESettings& settings,
                                                const AssistantDefinition& definition)>
        create;
    std::function<void(INVAssistant& assistant, TIQESettings& settings)> fill;
    std::function<void(INVAssistant& assistant, TIQESettings& settings)> storeOutput;
};

void SetAssistantBridge(AssistantBridge bridge);
AssistantBridge CurrentAssistantBridge();
