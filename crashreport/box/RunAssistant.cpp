#include "crashreport/box/RunAssistant.h"

std::shared_ptr<INVAssistant> RunAssistant(TIQESettings& settings, const std::string& name) {
    std::shared_ptr<INVAssistant> assistant = settings.GetAssistant(name);
    if (assistant) {
        assistant->ShowModal();
        settings.StoreAssistantOutput(*assistant);
    }
    return assistant;
}
