#pragma once

// The editor's program entry after the program path is recorded: the hand-off to a running
// copy, the splash, the main window and the event loop. Returns the exit code.
int runEditor(int argc, char** argv);
