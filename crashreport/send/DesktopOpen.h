#pragma once

#include <string>

// Hands a URL to the desktop's handler (xdg-open) as one argument, never through a shell;
// true when the handler was started.
bool OpenWithDesktop(const std::string& url);
