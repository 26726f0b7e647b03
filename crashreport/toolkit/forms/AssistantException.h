#pragma once

#include "crashreport/toolkit/pictures/NVBitmap.h"

#include <string>

// What the handlers of an assistant's pages may do with the exception the assistant runs for.
// In the crash-UI process it stands for the failing process's exception object and reaches it
// over the channel, so a call may take a moment but never blocks for long.
class AssistantException {
public:
    virtual ~AssistantException() = default;
    // Nothing when the exception has no screenshot.
    virtual INVBitmap Screenshot() = 0;
    virtual void SetScreenshot(const INVBitmap& screenshot) = 0;
    virtual bool AttachScreenshot() = 0;
    virtual void SetAttachScreenshot(bool attach) = 0;
    // The sender of the report's mail ("name <address>").
    virtual void SetMailFrom(const std::string& mailFrom) = 0;
};
