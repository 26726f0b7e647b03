#pragma once

struct ReporterServices;

// The editor's program entry after the program path is recorded: the hand-off to a running
// copy, the splash, the main window and the event loop. `reporter`: the crash reporter's
// services, nullptr without it. Returns the exit code.
int runEditor(int argc, char** argv, ReporterServices* reporter);
