/*
 * Carries AssistantException calls across a process boundary as lists of string fields. The first
 * field names the operation and the optional second field holds its single argument. Pictures
 * travel as BMP bytes and flags as "1" or "0". On the remote side, ServeAssistantExceptionCall
 * dispatches such a list to a real exception and returns at most one answer field.
 */
#include "crashreport/toolkit/forms/RemoteAssistantException.h"

#include "crashreport/toolkit/pictures/Screenshot.h"

namespace {

// Pictures travel as the bytes of a BMP file.
std::string bmpOf(const INVBitmap& bitmap) {
    return bitmap ? bitmap->asBmpText() : std::string();
}

const char* flag(bool on) {
    return on ? "1" : "0";
}

} // namespace

std::string RemoteAssistantException::answerOf(const std::vector<std::string>& call) {
    const std::optional<std::vector<std::string>> answer = call_(call);
    // A missing answer and an empty one both give an empty string, which the getters read as no
    // screenshot and not attached.
    return answer && !answer->empty() ? answer->front() : std::string();
}

INVBitmap RemoteAssistantException::Screenshot() {
    const std::string bytes = answerOf({"Screenshot"});
    // Empty bytes map straight to nullptr without being parsed.
    return bytes.empty() ? nullptr : ParseBmpText(bytes);
}

void RemoteAssistantException::SetScreenshot(const INVBitmap& screenshot) {
    answerOf({"SetScreenshot", bmpOf(screenshot)});
}

bool RemoteAssistantException::AttachScreenshot() {
    return answerOf({"AttachScreenshot"}) == "1";
}

void RemoteAssistantException::SetAttachScreenshot(bool attach) {
    answerOf({"SetAttachScreenshot", flag(attach)});
}

void RemoteAssistantException::SetMailFrom(const std::string& mailFrom) {
    answerOf({"SetMailFrom", mailFrom});
}

std::vector<std::string> ServeAssistantExceptionCall(AssistantException& exception,
                                                     const std::vector<std::string>& call) {
    if (call.empty()) {
        return {};
    }
    const std::string& name = call[0];
    // A missing argument reads as empty, so SetAttachScreenshot turns into false and SetMailFrom
    // into an empty address.
    const std::string argument = call.size() > 1 ? call[1] : std::string();
    if (name == "Screenshot") {
        return {bmpOf(exception.Screenshot())};
    }
    if (name == "AttachScreenshot") {
        return {flag(exception.AttachScreenshot())};
    }
    if (name == "SetScreenshot") {
        // A picture that does not read keeps the one the exception has.
        if (INVBitmap screenshot = ParseBmpText(argument)) {
            exception.SetScreenshot(screenshot);
        }
    } else if (name == "SetAttachScreenshot") {
        exception.SetAttachScreenshot(argument == "1");
    } else if (name == "SetMailFrom") {
        exception.SetMailFrom(argument);
    }
    // Setters and unknown names answer with no fields.
    return {};
}
