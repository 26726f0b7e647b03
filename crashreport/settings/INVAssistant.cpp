/*
 * Shows the assistant's pages through the bridge and keeps the answer.
 */
#include "crashreport/settings/INVAssistant.h"

INVAssistant::INVAssistant(AssistantDefinition definition,
                           std::shared_ptr<AssistantException> exception, AssistantBridge bridge)
    : definition_(std::move(definition)), exception_(std::move(exception)),
      bridge_(std::move(bridge)) {}

int INVAssistant::ShowModal() {
    // Cleared first, so no earlier answer outlives a showing without a bridge.
    answer_ = {};
    if (bridge_.show) {
        answer_ = bridge_.show({definition_.title, definition_.forms, values_}, exception_.get());
    }
    return answer_.modalResult;
}
