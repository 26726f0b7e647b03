#pragma once

#include <optional>
#include <string>

class TVLProject;

inline constexpr const char* varDumpErrorText = "Error while writing the variable dump!";
inline constexpr const char* varDumpSavedText = "Variable dump saved to ";

// The layers and their histories as support asks for them, each line ended by CR LF, closed by
// a checksum line keyed with `key`.
std::string varDumpText(const TVLProject& project, const std::string& key);

// Writes the dump of the project to the first free name of "vardump.txt", "vardump1.txt", ...
// in the program folder and returns its path, which the status line and the Notice Board show.
// When it cannot be written the status line shows the error and the result is empty.
std::optional<std::string> createVarDump(const TVLProject& project);
