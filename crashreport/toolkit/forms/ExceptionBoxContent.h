#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// The buttons of the exception box, by the index FocusedBtn and the pictures use.
enum class BoxButton { Send = 0, Save, Print, Show, Continue, Restart, Close };
inline constexpr int BoxButtonCount = 7;

// What the exception box shows, decided by the failing process from its settings so that the
// box itself needs nothing but this. In a simple box Continue is the OK button and Show the
// Details button.
struct ExceptionBoxContent {
    int mode = 0; // 0 exception box; 2 simple box with OK and Details; else OK only
    bool beep = false;
    bool frozen = false;
    bool canContinue = true;
    std::string title;
    std::string text;
    std::string message; // the exception's message alone, for copying
    std::array<bool, BoxButtonCount> visible{};
    std::array<std::string, BoxButtonCount> captions;
    int focused = -1;    // a button index, -1 none
    int autoButton = -1; // pressed when the countdown runs out, -1 none
    int autoDelay = 0;   // seconds; 0 never presses
    bool uglyButtons = false;
    bool details = false;   // the details pane with the report
    std::string creditPage; // the page the credit line opens; none when empty

    bool simple() const { return mode != 0; }
    bool shows(BoxButton button) const { return visible[static_cast<int>(button)]; }
    // Continue is shown but cannot go on while restart or close offer the way out.
    bool continueDisabled() const;
};

std::vector<std::string> BoxContentToFields(const ExceptionBoxContent& content);
std::optional<ExceptionBoxContent> BoxContentFromFields(const std::vector<std::string>& fields);

// The code of the box action a button stands for (send 0, save 1, print 2, show 6,
// continue 8, restart 9, close 10).
int BoxActionCode(BoxButton button);
inline constexpr int BoxActionHelp = 7;
