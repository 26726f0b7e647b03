#pragma once

#include <string>
#include <vector>

// A table as report text: a head line, then one line per row, CR LF between lines. Every
// column but the last is padded with blanks to its widest cell (head included) plus one, so
// the head's words mark where each column starts.
std::string ColumnText(const std::vector<std::string>& heads,
                       const std::vector<std::vector<std::string>>& rows);
