#pragma once

#include <string>

// Opens an http or https address in the user's browser; any other scheme is refused.
bool openUrlInBrowser(const std::string& url);

// Starts `file` detached with `parameters` split as a shell would (quoted parts stay whole).
// Per-user files need no elevation here. The result tells whether the program started.
bool shellExecuteElevated(const std::string& file, const std::string& parameters);

// The absolute path with links resolved; the path itself when it does not exist.
std::string shellNormalizePath(const std::string& path);

// The program that opens files of the extension (given without dot) by default, after the
// desktop database: the file type's default application and the command of its desktop entry,
// cleaned by `cleanOpenCommand`. Empty when there is none.
std::string getOpenCommandForExtension(const std::string& extension);

// Cuts an open command down to its program: everything from the first '%' goes, then a leading
// and a trailing double quote, then any trailing blanks and double quotes.
std::string cleanOpenCommand(std::string command);
