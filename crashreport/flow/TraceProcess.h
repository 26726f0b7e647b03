#pragma once

#include <cstdint>
#include <string>

// Writes a full bug report of the program as it runs, without any failure: into the calling
// user's shared-memory block TraceBlockName(), which the calling tool has made beforehand, cut
// to maxLength - 1 bytes and a zero, never past the block's end; with maxLength below 1 onto
// the clipboard instead. A block of another user is left alone. Always 0. Exported by name, so
// that a debugger can call it in the running program.
extern "C" std::int32_t qelTraceProcess(std::int32_t maxLength);

// "/qelTraceProcessMap.<uid>".
std::string TraceBlockName();

// A tool can also ask with a signal: TraceSignal(), sent with sigqueue and maxLength as its
// value (a plain kill asks for the clipboard). A thread of the reporter answers it.
int TraceSignal();
struct TFlowServices;
// The trace function and the listener reach the services handed here until the stop.
void StartTraceListener(TFlowServices& services);
void StopTraceListener();
