/*
 * Builds the process's flow ends: finish runs FinishBugReport, restart relaunches the program with
 * the exception times, and endProcess calls _exit.
 */
#include "crashreport/ReporterServices.h"

#include "crashreport/box/BoxActions.h"
#include "crashreport/flow/ProgramRestart.h"

#include <unistd.h>

TFlowEnds ProgramEnds(const TExceptionTimeTable& times) {
    TFlowEnds ends;
    ends.finish = FinishBugReport;
    // Captures times by reference, so the table must outlive the ends; ReporterServices owns both.
    ends.restart = [&times](TIQEException&) { RestartProgram(times); };
    // _exit skips atexit handlers and stream flushing.
    ends.endProcess = [](int exitCode) { ::_exit(exitCode); };
    return ends;
}
