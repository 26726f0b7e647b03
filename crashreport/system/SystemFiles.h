#pragma once

#include <string>
#include <vector>

// Small text files of /proc and /sys.
std::string ReadFirstLine(const std::string& path); // "" when it cannot be read
std::string ReadWholeFile(const std::string& path);
// The fields of a process or thread stat line from field 3 (the state) on; the command name
// before them may hold blanks and parentheses. Empty for a line without one.
std::vector<std::string> StatFields(const std::string& statLine);
// Field n (counted from 1 as the kernel's documentation does) of a stat line; "" when missing.
std::string StatField(const std::vector<std::string>& fields, int n);
