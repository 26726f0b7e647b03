#pragma once

// The crash-UI helper process: the program started with CrashUiOption, the socket's
// descriptor and the owner window's X11 id runs only the crash reporter's windows, driven by
// the failing process over the socket. It quits when that socket closes (also when the
// failing process dies). Returns the exit code; 2 for a command line that is not its own,
// 3 when no display can show windows.
int runCrashUiHelper(int argc, char** argv);
