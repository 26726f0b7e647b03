#pragma once

#include <functional>
#include <memory>
#include <string>

class IExceptionBoxHost;
class TIQEException;

// What the box's actions need from the rest of the reporter. Each has a working default
// except the handlers (none registered: nothing cancels) and the assistant runner (none).
struct TBoxActionHooks {
    // Runs the exception handlers with the action code; true when one cancelled.
    std::function<bool(TIQEException& exception, int action)> callHandlers;
    // Runs the named assistant; false when there is no such assistant.
    std::function<bool(TIQEException& exception, const std::string& name)> runAssistant;
    // Never return.
    std::function<void(TIQEException& exception)> restart;
    std::function<void()> close;
    std::function<void(const std::string& line)> ideJump;
};
void SetBoxActionHooks(TBoxActionHooks hooks);
TBoxActionHooks BoxActionHooks();

// Runs the box action of the code (send 0, save 1, print 2, show 6, help 7, continue 8,
// restart 9, close 10) after the handlers; false when a handler cancelled it (show and
// continue go on regardless). Restart and close do not return.
bool RunBoxAction(TIQEException& exception, int code,
                  const std::shared_ptr<IExceptionBoxHost>& host);

bool RunBoxAssistant(TIQEException& exception, const std::string& name);

// Makes the report complete, saves it automatically as configured and, with wait, waits for
// the background send.
void FinishBugReport(TIQEException& exception, bool wait);
// The automatic save: once per exception, and under AutoSaveIfNotSent only after an
// unsuccessful send is over.
void AutoSaveBugReport(TIQEException& exception, bool sendingOver);
// Ends the process with exit code 1.
[[noreturn]] void CloseApplication();
