#pragma once

#include "crashreport/send/SendOwner.h"
#include "crashreport/toolkit/forms/ExceptionBoxContent.h"
#include "crashreport/toolkit/forms/ReportTabs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the exception box tells the failing process.
struct TBoxEvent {
    enum class Kind { Action, IdeJump, Closed, Gone };
    Kind kind = Kind::Gone;
    int code = 0;         // Action
    std::string line;     // IdeJump
    bool details = false; // Closed: the user asked for the details pane
};

// Where the exception box runs: the crash-UI process, or this process in tests. Every call
// may come from any thread; nextEvent only from the thread that opened the box. A send from
// the box reports to it (ISendOwner).
class IExceptionBoxHost : public ISendOwner {
public:
    // Shows the box; false when it cannot be shown.
    virtual bool open(const ExceptionBoxContent& content) = 0;
    // The report changed: its text and its parts (the header first, named "general").
    virtual void setReport(const std::string& text, const std::vector<ReportSection>& parts) = 0;
    // Waits for the box's next event.
    virtual TBoxEvent nextEvent() = 0;
    virtual void actionDone(int code, bool proceed) = 0;
    // Closes the box without an action.
    virtual void close() = 0;
    // Shows the report as the show button does.
    virtual void showDetails() = 0;
    // The file to save a report in, starting in the folder with the name; "" cancels. With
    // appends the save adds to an existing file, and the user is not asked to replace it.
    virtual std::string chooseSaveFile(const std::string& folder, const std::string& name,
                                       bool appends) = 0;
    virtual void copyToClipboard(const std::string& text) = 0;
};

using TBoxHostMaker = std::function<std::shared_ptr<IExceptionBoxHost>()>;
