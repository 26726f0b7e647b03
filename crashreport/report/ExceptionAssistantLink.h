#pragma once

#include "crashreport/toolkit/forms/AssistantException.h"

#include <memory>

class TIQEException;

// What an assistant's page handlers reach of an exception object: its screenshot, the switch
// for attaching it, and the mail's sender. Does nothing once the exception is gone.
class ExceptionAssistantLink : public AssistantException {
public:
    explicit ExceptionAssistantLink(std::weak_ptr<TIQEException> exception)
        : exception_(std::move(exception)) {}

    INVBitmap Screenshot() override;
    void SetScreenshot(const INVBitmap& screenshot) override;
    bool AttachScreenshot() override;
    void SetAttachScreenshot(bool attach) override;
    void SetMailFrom(const std::string& mailFrom) override;

private:
    std::weak_ptr<TIQEException> exception_;
};
