#pragma once

#include "crashreport/toolkit/AssistantValues.h"

#include <functional>
#include <memory>

class CrashUiHelper;

// How assistants are shown: in the crash-UI process, or in this process where its windows can
// live (tests). Until a way is installed no assistant is made, and actions go on without one.
struct AssistantBridge {
    std::function<AssistantAnswer(const AssistantRequest& request, AssistantException* exception)>
        show;
};

// Shows assistants in that crash-UI process; nullptr shows none.
AssistantBridge AssistantsInHelper(std::shared_ptr<CrashUiHelper> helper);
