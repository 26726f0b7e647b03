#pragma once

#include <chrono>
#include <functional>

// The main thread's receiver through which other threads reach it: it answers probes, runs
// work for them and passes the main thread's pause point. Made by the main thread once the
// application object exists, removed before it ends.
void RegisterMainThreadWindow();
void UnregisterMainThreadWindow();
bool MainThreadWindowExists();

// Runs the work in the main thread and waits for it: first a probe that must be answered
// within probeTimeout, then the work itself without a time limit. False when the main thread
// did not answer (the work did not run) or no receiver exists.
bool RunInMainThread(const std::function<void()>& work,
                     std::chrono::milliseconds probeTimeout = std::chrono::milliseconds(1500));
// Wakes the main thread so that it passes its pause point.
void WakeMainThread();
