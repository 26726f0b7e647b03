#include "crashreport/AssistantBridge.h"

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
