/*
 * Handles an assistant's contact page. When the page is built, it pre-fills the name and e-mail
 * address stored per user under ContactFormKey and ticks the remember box. While the user types,
 * it flags whether the address is valid. When the page closes with Continue, it stores or deletes
 * both values according to the checkbox and sets the exception's sender. Items are looked up by
 * name, and any item that is missing is skipped.
 */
#include "crashreport/box/ContactForm.h"

#include "crashreport/send/MailAddress.h"
#include "crashreport/settings/RegistryStrings.h"

namespace {

constexpr const char* NameValue = "RememberName";
constexpr const char* EmailValue = "RememberEmail";

// A missing edit yields an empty string.
std::string editText(const NVForm& form, const char* name) {
    const auto* edit = form.itemByName<NVEdit>(name);
    return edit ? edit->text() : std::string();
}

void preFill(NVForm& form) {
    const std::string name = RegReadString(TRegRoot::CurrentUser, ContactFormKey, NameValue);
    const std::string email = RegReadString(TRegRoot::CurrentUser, ContactFormKey, EmailValue);
    // When nothing is remembered, the form stays as built, including the checkbox.
    if (name.empty() && email.empty()) {
        return;
    }
    if (auto* edit = form.itemByName<NVEdit>("NameEdit")) {
        edit->setText(name);
    }
    if (auto* edit = form.itemByName<NVEdit>("EmailEdit")) {
        edit->setText(email);
    }
    // One remembered value is enough to tick the box.
    if (auto* check = form.itemByName<NVCheckBox>("MemCheck")) {
        check->setChecked(true);
    }
}

// Failed writes and deletes leave things as they were: the page goes on either way.
void rememberOrForget(const NVForm& form, const std::string& name, const std::string& email) {
    const auto* check = form.itemByName<NVCheckBox>("MemCheck");
    // Both values are stored even when empty; a missing checkbox counts as unticked, so both are
    // deleted.
    if (check && check->checked()) {
        RegWriteString(TRegRoot::CurrentUser, ContactFormKey, NameValue, name);
        RegWriteString(TRegRoot::CurrentUser, ContactFormKey, EmailValue, email);
    } else {
        RegDeleteValue(TRegRoot::CurrentUser, ContactFormKey, NameValue);
        RegDeleteValue(TRegRoot::CurrentUser, ContactFormKey, EmailValue);
    }
}

void pageClosed(const NVForm& form, AssistantException* exception) {
    // Any other result, such as cancelling, neither stores values nor changes the sender.
    if (form.modalResult() != NVResultContinue) {
        return;
    }
    const std::string name = editText(form, "NameEdit");
    const std::string email = editText(form, "EmailEdit");
    rememberOrForget(form, name, email);
    // The sender is set only for a non-empty address: name "" and address "a@b" give " <a@b>".
    if (exception && !email.empty()) {
        exception->SetMailFrom(ContactMailFrom(name, email));
    }
}

} // namespace

std::string ContactMailFrom(const std::string& name, const std::string& address) {
    return name + " <" + address + ">";
}

void HandleContactForm(NVForm& form, int action, NVItem* item, AssistantException* exception) {
    switch (action) {
    case NVActionBuilt:
        preFill(form);
        break;
    case NVActionEvent:
        // Only events from the EmailEdit field are validated; every other item's events are
        // ignored.
        if (auto* edit = dynamic_cast<NVEdit*>(item); edit && edit->name() == "EmailEdit") {
            edit->setValid(IsValidMailAddress(edit->text()));
        }
        break;
    case NVActionClosed:
        pageClosed(form, exception);
        break;
    default:
        break;
    }
}
