#pragma once

#include "crashreport/toolkit/forms/NVAssistant.h"

#include <string>

// Where the contact page remembers the user between runs, among the reporter's per-user
// values.
inline constexpr const char* ContactFormKey = "Software\\velkor\\ContactForm";

// The contact page's handler: pre-fills the remembered name and e-mail address, checks the
// address as it is typed, and at Continue remembers or forgets both and makes them the sender
// of the report's mail.
void HandleContactForm(NVForm& form, int action, NVItem* item, AssistantException* exception);

// "name <address>"; without a name it begins with the blank.
std::string ContactMailFrom(const std::string& name, const std::string& address);
