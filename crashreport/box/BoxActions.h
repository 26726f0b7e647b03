#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class IExceptionBoxHost;
class TIQEException;
struct AssistantBridge;
struct TBoxServices;

// Runs the box action of the code (send 0, save 1, print 2, show 6, help 7, continue 8,
// restart 9, close 10) after the handlers; false when a handler cancelled it (show and
// continue go on regardless). Restart and close end the process through the flow's ends.
bool RunBoxAction(TIQEException& exception, int code,
                  const std::shared_ptr<IExceptionBoxHost>& host, TBoxServices& services);

// Runs the exception's assistant of that name and, when the user finished it, puts what its
// pages left into the report. Nothing when there is no such assistant or it could not be
// shown; else whether the user finished it (false: cancelled).
std::optional<bool> RunExceptionAssistant(TIQEException& exception, const std::string& name,
                                          const AssistantBridge& bridge);

// How long closing and restarting wait for a background send.
inline constexpr std::chrono::seconds SendWaitLimit{60};

// Makes the report complete, saves it automatically as configured and, with wait, waits for
// the background send (at most SendWaitLimit).
void FinishBugReport(TIQEException& exception, bool wait);
// The automatic save: once per exception, and under AutoSaveIfNotSent only after an
// unsuccessful send is over.
void AutoSaveBugReport(TIQEException& exception, bool sendingOver);
