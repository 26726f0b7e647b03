/*
 * Turns an exception box description into a fixed list of text fields and back, so it can cross a
 * process boundary as strings. The list holds twelve scalar fields, then a visible flag and a
 * caption for each button. BoxSpecFromFields rejects any list whose length or combined flag field
 * does not match.
 */
#include "crashreport/toolkit/ExceptionBoxSpec.h"

#include <cstdlib>

namespace {

// Twelve fixed fields, then two per button: 12 + 2 × BoxButtonCount.
constexpr std::size_t fieldCount = 12 + 2 * BoxButtonCount;

std::string flag(bool value) {
    return value ? "1" : "0";
}

} // namespace

// Continue is greyed only when continuing is impossible and Restart or Close is visible as another
// way out; with neither shown it stays enabled.
bool ExceptionBoxSpec::continueDisabled() const {
    return shows(BoxButton::Continue) && !canContinue &&
           (shows(BoxButton::Restart) || shows(BoxButton::Close));
}

// Field 9 packs uglyButtons and details as two characters, for example "10" for ugly buttons
// without details, and the reader requires exactly two.
std::vector<std::string> BoxSpecToFields(const ExceptionBoxSpec& spec) {
    std::vector<std::string> fields{std::to_string(spec.mode),
                                    flag(spec.beep),
                                    flag(spec.frozen),
                                    flag(spec.canContinue),
                                    spec.title,
                                    spec.text,
                                    std::to_string(spec.focused),
                                    std::to_string(spec.autoButton),
                                    std::to_string(spec.autoDelay),
                                    flag(spec.uglyButtons) + flag(spec.details),
                                    spec.message,
                                    spec.creditPage};
    for (int i = 0; i < BoxButtonCount; ++i) {
        fields.push_back(flag(spec.visible[i]));
        fields.push_back(spec.captions[i]);
    }
    return fields;
}

std::optional<ExceptionBoxSpec> BoxSpecFromFields(const std::vector<std::string>& fields) {
    if (fields.size() != fieldCount || fields[9].size() != 2) {
        return std::nullopt;
    }
    // atoi gives 0 for text that is not a number, so a damaged numeric field decodes as 0 instead
    // of failing.
    const auto number = [&](std::size_t i) { return std::atoi(fields[i].c_str()); };
    ExceptionBoxSpec spec;
    spec.mode = number(0);
    // Only the exact text "1" counts as true.
    spec.beep = fields[1] == "1";
    spec.frozen = fields[2] == "1";
    spec.canContinue = fields[3] == "1";
    spec.title = fields[4];
    spec.text = fields[5];
    spec.focused = number(6);
    spec.autoButton = number(7);
    spec.autoDelay = number(8);
    spec.uglyButtons = fields[9][0] == '1';
    spec.details = fields[9][1] == '1';
    spec.message = fields[10];
    spec.creditPage = fields[11];
    for (int i = 0; i < BoxButtonCount; ++i) {
        spec.visible[i] = fields[12 + 2 * i] == "1";
        spec.captions[i] = fields[13 + 2 * i];
    }
    return spec;
}

int BoxActionCode(BoxButton button) {
    // Indexed by the button's enum position; the action codes are not consecutive.
    static constexpr std::array<int, BoxButtonCount> codes{0, 1, 2, 6, 8, 9, 10};
    return codes[static_cast<int>(button)];
}
