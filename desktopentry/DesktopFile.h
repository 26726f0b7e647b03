#pragma once

#include <optional>
#include <string>

// The value of `key` in `[group]` of a desktop-entry style file (desktop entries, mimeapps.list).
std::optional<std::string> readDesktopFileValue(const std::string& path, const std::string& group,
                                                const std::string& key);

// A string value with its escapes \s \n \t \r and \\ undone.
std::string unescapedDesktopValue(const std::string& value);
