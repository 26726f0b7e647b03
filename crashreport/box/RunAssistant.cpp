/*
 * Fetches the named assistant from the settings, shows it modally, then stores what its pages left
 * back into the settings before returning it.
 */
#include "crashreport/box/RunAssistant.h"

std::shared_ptr<INVAssistant> RunAssistant(TIQESettings& settings, const std::string& name,
                                           const AssistantBridge& bridge) {
    std::shared_ptr<INVAssistant> assistant = settings.GetAssistant(name, bridge);
    if (assistant) {
        assistant->ShowModal();
        settings.StoreAssistantOutput(*assistant);
    }
    return assistant;
}
