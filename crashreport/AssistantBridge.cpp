/*
 * Keeps one process-wide AssistantBridge behind a mutex: setting replaces it and reading returns a
 * copy, so a caller keeps the functions it got even if another thread installs a new bridge.
 */
#include "crashreport/AssistantBridge.h"

#include "crashreport/toolkit/CrashUiChannel.h"

#include <mutex>

namespace {

std::mutex bridgeLock;

AssistantBridge& bridge() {
    static AssistantBridge installed;
    return installed;
}

} // namespace

void SetAssistantBridge(AssistantBridge newBridge) {
    const std::lock_guard guard(bridgeLock);
    bridge() = std::move(newBridge);
}

AssistantBridge CurrentAssistantBridge() {
    const std::lock_guard guard(bridgeLock);
    return bridge();
}

void ShowAssistantsInHelper(std::shared_ptr<CrashUiHelper> helper) {
    if (!helper) {
        SetAssistantBridge({});
        return;
    }
    // The lambda holds its own copy of helper, so the helper lives as long as the installed bridge
    // does.
    SetAssistantBridge({[helper](const AssistantRequest& request, AssistantException* exception) {
        return RunAssistantInHelper(*helper, request, exception);
    }});
}
