#pragma once

#include "crashreport/settings/INVAssistant.h"

#include <memory>

class CrashUiHelper;

// Shows assistants in that crash-UI process; nullptr shows none.
AssistantBridge AssistantsInHelper(std::shared_ptr<CrashUiHelper> helper);
