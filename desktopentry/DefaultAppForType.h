#pragma once

#include <string>

// The desktop entry file of the application that opens files of the MIME type by default, by
// the XDG rules as the desktop's own library applies them: the mimeapps.list defaults and added
// associations of every configuration and data folder, then the applications that list the
// type; empty when there is none.
std::string defaultDesktopEntryForMimeType(const std::string& mimeType);
