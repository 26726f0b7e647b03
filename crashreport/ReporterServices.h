#pragma once

#include "crashreport/box/BoxServices.h"
#include "crashreport/flow/FlowServices.h"
#include "crashreport/send/SendBugReport.h"

// The process's own ends: the report finished, a new copy started (handed the exception
// times), the process ended at once.
TFlowEnds ProgramEnds(const TExceptionTimeTable& times);

// Everything the handling of a failure reaches outside its own units, made once by StartUp
// (tests make their own) and handed down in parts: the handling thread gets flow, every
// exception it makes flow.report, the box and its actions box (which reaches flow and send).
// Start-up fills the slots (the automatic actions first, the box once the crash-UI process
// runs); tests put stand-ins in them.
//
// The way from a fault to the box and back:
//   fault hook -> the failure road (capture) -> HandleException (failing thread) -> pipe ->
//   handling thread, which reads flow.actions (prepareWindows, settingsFor), runs the handlers
//   and the report, then the exception's showException -> ShowException -> ShowExceptionBox ->
//   box.boxHost (HelperBoxHost: the crash-UI process over its socket);
//   box events -> RunBoxAction -> SendBugReport (send.channels, the exception's progressView)
//   or the box's assistants (assistantStep, box.assistants); after the box flow.ends: finish
//   (FinishBugReport), restart or endProcess, which the box's Restart and Close take too;
//   automatic sends and copies go through flow.actions.sendBugReport and copyToClipboard.
struct ReporterServices {
    ReporterServices() { flow.ends.Set(ProgramEnds(flow.exceptionTimes)); }
    ReporterServices(const ReporterServices&) = delete;
    ReporterServices& operator=(const ReporterServices&) = delete;

    TFlowServices flow;
    TSendServices send;
    TBoxServices box{flow, send};
};
