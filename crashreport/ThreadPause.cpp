/*
 * Every thread-pause call here does nothing, and ReleaseMainThread always returns false.
 */
#include "crashreport/ThreadPause.h"

void PauseOtherThreads(bool, TThreadId) {}

void CheckThreadPause() {}

bool ReleaseMainThread() {
    return false;
}

void RepauseMainThread() {}

void InstallThreadPauseCheck() {}
