#pragma once

#include <string>

// The desktop entry of the application that opens files of the extension (given without dot)
// by default, after the shared MIME database and the mimeapps.list files of the user and the
// system; empty when there is none.
std::string defaultDesktopEntryForExtension(const std::string& extension);
