#pragma once

#include "crashreport/toolkit/forms/AssistantException.h"

#include <optional>
#include <string>

// The exception as an assistant's handlers see it, recording what they do to it.
class RecordingAssistantException : public AssistantException {
public:
    INVBitmap Screenshot() override { return screenshot; }
    void SetScreenshot(const INVBitmap& s) override { screenshot = s; }
    bool AttachScreenshot() override { return attach; }
    void SetAttachScreenshot(bool on) override { attach = on; }
    void SetMailFrom(const std::string& text) override { mailFrom = text; }

    INVBitmap screenshot;
    bool attach = true;
    std::optional<std::string> mailFrom;
};
