/*
 * Handler registration that keeps nothing: registering and unregistering have no effect, no list
 * ever reports handlers, calling them leaves the cancel flag untouched, and the main thread is
 * never said to run them.
 */
#include "crashreport/ExceptionHandlers.h"

void RegisterExceptionHandler(THandlerListKind, const TExceptionHandler&, THandlerMode,
                              std::uint8_t) {}

void UnregisterExceptionHandler(THandlerListKind, const TExceptionHandler&) {}

bool HasExceptionHandlers(THandlerListKind) {
    return false;
}

void CallExceptionHandlers(std::uintptr_t, THandlerListKind, std::uint8_t, bool&, TIQEException&) {}

bool MainThreadRunsHandlers() {
    return false;
}
