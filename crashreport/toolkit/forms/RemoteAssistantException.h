#pragma once

#include "crashreport/toolkit/forms/AssistantException.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The exception of an assistant that runs in another process: every call becomes a message
// (its name and arguments as fields) that `call` sends and whose answer it returns. A call
// that gets no answer does nothing and reads as no screenshot, not attached.
class RemoteAssistantException : public AssistantException {
public:
    using Call =
        std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>&)>;
    explicit RemoteAssistantException(Call call) : call_(std::move(call)) {}

    INVBitmap Screenshot() override;
    void SetScreenshot(const INVBitmap& screenshot) override;
    bool AttachScreenshot() override;
    void SetAttachScreenshot(bool attach) override;
    void SetMailFrom(const std::string& mailFrom) override;

private:
    std::string answerOf(const std::vector<std::string>& call);

    Call call_;
};

// Carries out one such call on the exception and gives the answer's fields.
std::vector<std::string> ServeAssistantExceptionCall(AssistantException& exception,
                                                     const std::vector<std::string>& call);
