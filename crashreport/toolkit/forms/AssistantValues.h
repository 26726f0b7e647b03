#pragma once

#include "crashreport/toolkit/forms/NVAssistant.h"

#include <string>
#include <utility>
#include <vector>

// What goes into an assistant and what comes out of it, as plain values that can cross from
// the failing process to the crash-UI process and back.

// Item name and value: an edit's text, a check box's "+" (checked) or "-".
using AssistantItemValues = std::vector<std::pair<std::string, std::string>>;

struct AssistantRequest {
    std::string title;
    std::vector<std::string> forms;
    // What the pages open with, in place of what their forms say.
    AssistantItemValues values;
};

// One edit or check box as its page was left.
struct AssistantItemOutcome {
    std::string page;
    int pageResult = NVResultNone; // how the page ended (1 Continue, 2 Skip, 3 Cancel)
    std::string item;
    bool checkBox = false;
    std::string value;      // as in AssistantItemValues
    std::string outputName; // the report line or section the value goes to
    bool ownSection = false;
};

struct AssistantAnswer {
    int modalResult = NVResultNone; // 1 done, 3 cancelled, 0 when nothing could show it
    std::vector<AssistantItemOutcome> items;
};

// Every edit and check box named in the values takes its value (an edit through its text, so
// its handler checks it). A page whose edits and check boxes all had one, at least one, gets
// Continue as its ActiveControl when Continue can be pressed; the page still opens in a field.
void FillAssistantPages(NVAssistant& assistant, const AssistantItemValues& values);

// The assistant's result and every edit and check box of its pages.
AssistantAnswer AnswerOfAssistant(const NVAssistant& assistant);
