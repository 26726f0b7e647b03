#pragma once

#include "crashreport/system/ExceptionTimes.h"

#include <string>
#include <vector>

// Remembers the program file and the arguments it was started with, for a restart. Called
// once at start-up, before anything changes the arguments.
void RecordProgramCommandLine(int argc, char** argv);
const std::string& RecordedProgramPath();

// Starts a new copy of the program with the recorded path and arguments, hands it this
// process's id and the exception times, and ends this process with exit code 2, also when the
// new copy could not be started.
[[noreturn]] void RestartProgram(const TExceptionTimeTable& times);

// In a copy started by RestartProgram: waits until the old process has ended and takes over
// its exception times into the table. Does nothing in a copy started otherwise.
void TakeOverFromRestart(TExceptionTimeTable& times);

// The environment variable through which the new copy finds what the old one handed it.
inline constexpr const char* RestartVariable = "QELEXCEPT_RESTART";
