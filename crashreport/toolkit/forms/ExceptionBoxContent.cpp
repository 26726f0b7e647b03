/*
 * Flattens an ExceptionBoxContent into a fixed list of strings and back, and maps box buttons to
 * action codes. The list holds twelve settings, flags as "1"/"0" and numbers in decimal, followed
 * by a visibility flag and a caption for each button. BoxContentFromFields reads exactly the
 * positions BoxContentToFields writes, so the two must change together.
 */
#include "crashreport/toolkit/forms/ExceptionBoxContent.h"

#include <cstdlib>

namespace {

// Twelve settings plus two fields per button: with n buttons, 12 + 2n.
constexpr std::size_t fieldCount = 12 + 2 * BoxButtonCount;

std::string flag(bool value) {
    return value ? "1" : "0";
}

} // namespace

bool ExceptionBoxContent::continueDisabled() const {
    // Continue is shown disabled only when it is visible, continuing is not allowed, and Restart
    // or Close still offers a way out.
    return shows(BoxButton::Continue) && !canContinue &&
           (shows(BoxButton::Restart) || shows(BoxButton::Close));
}

std::vector<std::string> BoxContentToFields(const ExceptionBoxContent& content) {
    std::vector<std::string> fields{std::to_string(content.mode),
                                    flag(content.beep),
                                    flag(content.frozen),
                                    flag(content.canContinue),
                                    content.title,
                                    content.text,
                                    std::to_string(content.focused),
                                    std::to_string(content.autoButton),
                                    std::to_string(content.autoDelay),
                                    flag(content.uglyButtons) + flag(content.details),
                                    content.message,
                                    content.creditPage};
    for (int i = 0; i < BoxButtonCount; ++i) {
        fields.push_back(flag(content.visible[i]));
        fields.push_back(content.captions[i]);
    }
    return fields;
}

std::optional<ExceptionBoxContent> BoxContentFromFields(const std::vector<std::string>& fields) {
    // A wrong count, or field 9 not exactly two characters, rejects the whole list.
    if (fields.size() != fieldCount || fields[9].size() != 2) {
        return std::nullopt;
    }
    // atoi reads text that is no number as 0, so a bad number field does not reject the list.
    const auto number = [&](std::size_t i) { return std::atoi(fields[i].c_str()); };
    ExceptionBoxContent content;
    content.mode = number(0);
    // Any flag text other than "1" reads as false.
    content.beep = fields[1] == "1";
    content.frozen = fields[2] == "1";
    content.canContinue = fields[3] == "1";
    content.title = fields[4];
    content.text = fields[5];
    content.focused = number(6);
    content.autoButton = number(7);
    content.autoDelay = number(8);
    content.uglyButtons = fields[9][0] == '1';
    content.details = fields[9][1] == '1';
    content.message = fields[10];
    content.creditPage = fields[11];
    for (int i = 0; i < BoxButtonCount; ++i) {
        content.visible[i] = fields[12 + 2 * i] == "1";
        content.captions[i] = fields[13 + 2 * i];
    }
    return content;
}

int BoxActionCode(BoxButton button) {
    static constexpr std::array<int, BoxButtonCount> codes{0, 1, 2, 6, 8, 9, 10};
    // Indexed by the button's enumerator value; the codes are not consecutive.
    return codes[static_cast<int>(button)];
}
