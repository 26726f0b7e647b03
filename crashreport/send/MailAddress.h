#pragma once

#include <string>

// A plain mail address: local part, one "@", a domain with a dot; letters, digits and
// "'+-_." only, no blanks around it, no dot at either end or right after the "@".
bool IsValidMailAddress(const std::string& text);
