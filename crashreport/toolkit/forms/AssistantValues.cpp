/*
 * Moves plain name/value pairs into an assistant's pages and reads the pages' edits and check
 * boxes back out. FillAssistantPages walks every form, and fillPage gives each edit its text and
 * each check box its state from the first pair whose name matches through SameTextFolded; a fully
 * filled page whose Continue can be pressed gets focus on Continue. AnswerOfAssistant records, for
 * every edit and check box of every form, the page, its result and the value in the same "+"/"-"
 * encoding the input uses.
 */
#include "crashreport/toolkit/forms/AssistantValues.h"

#include "crashreport/toolkit/text/StringToolkit.h"

namespace {

const std::string* valueNamed(const AssistantItemValues& values, const std::string& name) {
    // Linear search; when names repeat, the first pair wins.
    for (const auto& [item, value] : values) {
        if (SameTextFolded(item, name)) {
            return &value;
        }
    }
    return nullptr;
}

std::string checkBoxValue(bool checked) {
    return checked ? "+" : "-";
}

// True when every edit and check box of the page had a value, and there was at least one.
bool fillPage(NVForm& form, const AssistantItemValues& values) {
    int filled = 0;
    int fillable = 0;
    // Items start at index 3 here and in AnswerOfAssistant, so the first three are never filled or
    // reported.
    for (int i = 3; i < form.itemCount(); ++i) {
        NVItem& item = form.item(i);
        auto* edit = dynamic_cast<NVEdit*>(&item);
        auto* check = dynamic_cast<NVCheckBox*>(&item);
        if (!edit && !check) {
            continue;
        }
        // Only edits and check boxes count, so a page without them has fillable 0 and never
        // qualifies.
        ++fillable;
        const std::string* value = valueNamed(values, item.name());
        if (!value) {
            continue;
        }
        ++filled;
        if (edit) {
            edit->setText(*value);
        } else {
            // Any value other than "+" unchecks.
            check->setChecked(*value == "+");
        }
    }
    return filled > 0 && filled == fillable;
}

} // namespace

void FillAssistantPages(NVAssistant& assistant, const AssistantItemValues& values) {
    // Without values the pages keep what their forms say and no focus moves.
    if (values.empty()) {
        return;
    }
    for (int i = 0; i < assistant.formCount(); ++i) {
        NVForm& form = assistant.form(i);
        // A Continue that the page's check holds back cannot take the focus.
        if (fillPage(form, values) && form.continueButton().enabled() && form.inputAccepted()) {
            form.setActiveControl(form.continueButton().name());
        }
    }
}

AssistantAnswer AnswerOfAssistant(const NVAssistant& assistant) {
    AssistantAnswer answer;
    answer.modalResult = assistant.modalResult();
    for (int i = 0; i < assistant.formCount(); ++i) {
        const NVForm& form = assistant.form(i);
        for (int k = 3; k < form.itemCount(); ++k) {
            const NVItem& item = form.item(k);
            // Built before the item's type is known; anything that is neither edit nor check box
            // is dropped by the continue below.
            AssistantItemOutcome outcome{form.name(), form.modalResult(), item.name(),      false,
                                         {},          item.outputName(),  item.ownSection()};
            if (const auto* edit = dynamic_cast<const NVEdit*>(&item)) {
                outcome.value = edit->text();
            } else if (const auto* check = dynamic_cast<const NVCheckBox*>(&item)) {
                outcome.checkBox = true;
                outcome.value = checkBoxValue(check->checked());
            } else {
                continue;
            }
            answer.items.push_back(std::move(outcome));
        }
    }
    return answer;
}
