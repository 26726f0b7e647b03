/*
 * Turns a crash-UI helper into an assistant bridge that runs each assistant request in that
 * process.
 */
#include "crashreport/box/AssistantBridge.h"

#include "crashreport/toolkit/channel/CrashUiChannel.h"

AssistantBridge AssistantsInHelper(std::shared_ptr<CrashUiHelper> helper) {
    if (!helper) {
        return {};
    }
    // The lambda holds a shared_ptr, so the helper lives as long as any copy of the bridge; a null
    // helper gives an empty bridge.
    return {[helper](const AssistantRequest& request, AssistantException* exception) {
        return RunAssistantInHelper(*helper, request, exception);
    }};
}
