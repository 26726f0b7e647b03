#pragma once

#include "crashreport/toolkit/channel/CrashUiChannel.h"

#include <memory>
#include <string>

struct TBoxServices;

// The crash-UI process of this program: started on a thread of its own once the program runs,
// so that start-up does not wait for it and no failing process has to start one. Once it is
// ready the exception box, the report's progress window and the clipboard are its; until then,
// and when it cannot start, failures go by the automatic rules.
void StartCrashUiProcess(TBoxServices& services);
void EndCrashUiProcess(TBoxServices& services);
// nullptr until the process is ready.
std::shared_ptr<CrashUiHelper> CrashUiProcess();

// Shows an error box of the reporter (in a crash-UI process of its own when none runs yet),
// or only writes it on the standard error output when there is no screen.
void ShowReporterError(const std::string& caption, const std::string& text);
