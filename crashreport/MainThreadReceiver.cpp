/*
 * The main-thread window calls have no effect: no window is ever said to exist, and
 * RunInMainThread runs nothing and returns false.
 */
#include "crashreport/MainThreadReceiver.h"

void RegisterMainThreadWindow() {}

void UnregisterMainThreadWindow() {}

bool MainThreadWindowExists() {
    return false;
}

bool RunInMainThread(const std::function<void()>&, std::chrono::milliseconds) {
    return false;
}

void WakeMainThread() {}
