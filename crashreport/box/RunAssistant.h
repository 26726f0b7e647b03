#pragma once

#include "crashreport/settings/QESettings.h"

#include <memory>
#include <string>

// Shows the settings' assistant of that name (an exception object's pages reach the exception)
// and keeps what its pages left with Continue for the next assistant of the same settings.
// nullptr when there is no such assistant or nothing can show one; else the assistant as it
// ended: ModalResult 1 finished, 3 cancelled, 0 could not be shown; Items for the report.
std::shared_ptr<INVAssistant> RunAssistant(TIQESettings& settings, const std::string& name,
                                           const AssistantBridge& bridge);
