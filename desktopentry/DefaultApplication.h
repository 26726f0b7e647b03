#pragma once

#include <string>

// The desktop entry of the application that opens files of the extension (given without dot)
// by default: the file's types from the shared MIME database, each type's default by the XDG
// rules; empty when there is none.
std::string defaultDesktopEntryForExtension(const std::string& extension);
