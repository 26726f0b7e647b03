#pragma once

#include "crashreport/toolkit/stack/ThreadMsgHandlers.h"

// Cooperative pausing while an exception is handled: the main thread and the program's own
// threads with an event loop stop at their next pause point until they are resumed.
// failingThread is never paused, nor the caller.
void PauseOtherThreads(bool pause, TThreadId failingThread);
// The pause point: waits here while pausing is active and this thread is paused.
void CheckThreadPause();
// Lets the paused main thread go on for a while; true when it was paused.
bool ReleaseMainThread();
void RepauseMainThread();
// Makes every thread pass the pause point before each Qt event it delivers; the application
// object of a program with the crash reporter installs it.
void InstallThreadPauseCheck();
void RemoveThreadPauseCheck();
