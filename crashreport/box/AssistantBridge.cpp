#include "crashreport/box/AssistantBridge.h"

#include "crashreport/ReporterServices.h"
#include "crashreport/toolkit/CrashUiChannel.h"

void ShowAssistantsInHelper(std::shared_ptr<CrashUiHelper> helper) {
    if (!helper) {
        Services().assistants.Set({});
        return;
    }
    Services().assistants.Set(
        {[helper](const AssistantRequest& request, AssistantException* exception) {
            return RunAssistantInHelper(*helper, request, exception);
        }});
}
