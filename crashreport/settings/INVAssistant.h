#pragma once

#include "crashreport/toolkit/forms/AssistantValues.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// How assistants are shown: in the crash-UI process, or in this process where its windows can
// live (tests). Without a way no assistant is made, and actions go on without one.
struct AssistantBridge {
    std::function<AssistantAnswer(const AssistantRequest& request, AssistantException* exception)>
        show;
};

// An assistant as a settings key defines it: "name|title|form|form...".
struct AssistantDefinition {
    std::string name;
    std::string title;
    std::vector<std::string> forms;
};

// An assistant that the settings found (GetAssistant): its pages, the values they open with,
// and once shown, what the user left on them. Its pages are shown where the bridge shows them,
// and their handlers reach the exception it was made for.
class INVAssistant {
public:
    INVAssistant(AssistantDefinition definition, std::shared_ptr<AssistantException> exception,
                 AssistantBridge bridge);

    const AssistantDefinition& Definition() const { return definition_; }
    AssistantException* Exception() const { return exception_.get(); }
    const AssistantItemValues& Values() const { return values_; }
    void SetValues(AssistantItemValues values) { values_ = std::move(values); }

    // Shows the pages in order: 1 when none was cancelled, 3 when one was, 0 when they could
    // not be shown at all.
    int ShowModal();
    int ModalResult() const { return answer_.modalResult; }
    // Every edit and check box as its page was left; empty before ShowModal.
    const std::vector<AssistantItemOutcome>& Items() const { return answer_.items; }

private:
    AssistantDefinition definition_;
    std::shared_ptr<AssistantException> exception_;
    AssistantBridge bridge_;
    AssistantItemValues values_;
    AssistantAnswer answer_;
};
