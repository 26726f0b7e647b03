#pragma once

#include <string>
#include <vector>

// The arguments of a desktop entry's Exec value for one file: quoting and escapes undone,
// the field codes replaced (the file for %f %F %u %U, when none names it the file is added);
// empty when the value is not a command line.
std::vector<std::string> desktopExecArguments(const std::string& exec, const std::string& file,
                                              const std::string& name, const std::string& icon,
                                              const std::string& entryPath);
