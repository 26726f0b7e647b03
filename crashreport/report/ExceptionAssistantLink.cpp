/*
 * Forwards the assistant's screenshot and sender calls to the exception through a weak pointer
 * that is locked anew on each call. Once the exception is gone, reads give a null bitmap or false
 * and writes do nothing.
 */
#include "crashreport/report/ExceptionAssistantLink.h"

#include "crashreport/report/QEException.h"

INVBitmap ExceptionAssistantLink::Screenshot() {
    const auto exception = exception_.lock();
    return exception ? exception->Screenshot() : nullptr;
}

void ExceptionAssistantLink::SetScreenshot(const INVBitmap& screenshot) {
    if (const auto exception = exception_.lock()) {
        exception->SetScreenshot(screenshot);
    }
}

bool ExceptionAssistantLink::AttachScreenshot() {
    const auto exception = exception_.lock();
    return exception && exception->AttachScreenshot();
}

void ExceptionAssistantLink::SetAttachScreenshot(bool attach) {
    if (const auto exception = exception_.lock()) {
        exception->SetAttachScreenshot(attach);
    }
}

void ExceptionAssistantLink::SetMailFrom(const std::string& mailFrom) {
    if (const auto exception = exception_.lock()) {
        exception->SetMailFrom(mailFrom);
    }
}
