/*
 * Lays out a table as fixed-width text: ColumnText measures each column over the head and every
 * row, adds one blank, then lineOf pads each cell but a line's last to that width, with CR LF
 * joining the lines.
 */
#include "crashreport/report/TextColumns.h"

#include <algorithm>

namespace {
std::string lineOf(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string cell = cells[i];
        // The last cell keeps its length, so no line ends in blanks; e.g. widths {4,6} and cells
        // {"ab","cd"} give "ab  cd".
        if (i + 1 < cells.size()) {
            cell.resize(widths[i], ' ');
        }
        line += cell;
    }
    return line;
}
} // namespace

std::string ColumnText(const std::vector<std::string>& heads,
                       const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(heads.size());
    for (std::size_t i = 0; i < heads.size(); ++i) {
        widths[i] = heads[i].size();
        for (const auto& row : rows) {
            widths[i] = std::max(widths[i], row[i].size());
        }
        ++widths[i];
    }
    std::string text = lineOf(heads, widths);
    for (const auto& row : rows) {
        text += "\r\n" + lineOf(row, widths);
    }
    return text;
}
