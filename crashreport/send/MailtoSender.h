#pragma once

#include "crashreport/send/DesktopOpen.h"

#include <string>

// Opens the user's mail program with a new mail to the recipients; a mailto URL carries no
// attachment.
TOpenResult SendMailto(const std::string& recipients, const std::string& subject,
                       const std::string& body);
