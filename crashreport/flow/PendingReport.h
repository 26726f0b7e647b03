#pragma once

class TIQEException;

// The report of the failure being handled, kept where a failing reporter thread can still save
// it before the process ends. Only when the settings save reports on their own (AutoSave).
void KeepPendingReport(TIQEException& exception);
// The handling is over (or saved the report itself): nothing is pending any more.
void ForgetPendingReport(TIQEException& exception);
bool ReportPending();
// Async-signal-safe (system calls only): appends the report as it last stood to the bug report
// file, under the same rules as every save (the user's own private file, else a new one); when
// that folder does not take it, the user's data folder, then the runtime folder does.
void SavePendingReport();
