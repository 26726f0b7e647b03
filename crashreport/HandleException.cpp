/*
 * These functions have no effect here: handling returns 0 at once, the handling thread never
 * starts, its id is 0, and the flow actions are dropped.
 */
#include "crashreport/HandleException.h"

std::int32_t HandleException(TExceptionKind, std::exception_ptr, std::uintptr_t, bool,
                             std::uintptr_t, std::uintptr_t, const void*, std::uint8_t,
                             std::uint32_t, std::uint32_t, std::string*) {
    return 0;
}

bool StartHandleExceptionThread() {
    return false;
}

void StopHandleExceptionThread() {}

TThreadId HandleExceptionThreadId() {
    return 0;
}

void SetExceptionFlowActions(TExceptionFlowActions) {}
