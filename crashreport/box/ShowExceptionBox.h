#pragma once

#include "crashreport/toolkit/forms/ExceptionBoxContent.h"
#include "crashreport/toolkit/forms/ReportTabs.h"

#include <string>
#include <vector>

class TIQEException;
struct TBoxServices;

// The message with every ". " whose full stop lies at positions 20 up to length - 10 (1-based)
// broken into ".", CR, LF: short messages stay on one line.
std::string PrepareBoxMessage(const std::string& message);

// What the box shows for the exception in the mode (0 box, 2 OK and Details, else OK). Sets
// the exception's FocusedBtn (and hides the show button under AutoShowBugRep) as it decides.
ExceptionBoxContent BoxContentFor(TIQEException& exception, int mode, bool beep,
                                  const TBoxServices& services);

// The report's header (named "general") and its sections, as the details pane shows them.
std::vector<ReportSection> BoxReportParts(TIQEException& exception);

// Shows the box and runs the actions the user picks until it is closed; with the details
// asked for (modes 0 and 2) it comes again with the report, without countdown. False when no
// box could be shown.
bool ShowExceptionBox(int mode, bool beep, TIQEException& exception, TBoxServices& services);

// Shows the exception by its filter's show setting: 0 the box, 1 the named assistant (the box
// when there is none), 2 and 3 the simple boxes, 4 nothing.
void ShowException(TIQEException& exception, TBoxServices& services);
