/*
 * Groups a bug report's sections into tabs and tries to read each tab as a table. ReportTabsOf
 * stores section indices, so the same sections vector must be passed to ReportTableOf and
 * ReportTabText. ReportTableOf chooses a reader from the tab name, the section index and the first
 * line. The readers are the bar, pair, stack and column tables, and all of them work on linesOf,
 * which splits on LF, drops a trailing CR and removes trailing empty lines.
 */
#include "crashreport/toolkit/forms/ReportTabs.h"

#include <algorithm>
#include <cctype>

namespace {

bool isStackSection(const ReportSection& section) {
    // A colon anywhere in the name makes the section a stack section.
    return section.name.find(':') != std::string::npos;
}

std::string tabNameOf(const std::string& section) {
    if (section == "cpu registers") {
        return "cpu regs";
    }
    if (section == "disassembling") {
        return "disasm";
    }
    return section;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= also yields an empty final line after a trailing newline. Example: "a\r\nb\n\n"
    // splits into "a", "b", "", "", and the loop below trims that to "a", "b". Empty text ends as
    // no lines.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    // Only blanks are trimmed; tabs stay.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> splitAt(const std::string& line, char separator) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Adjacent separators give empty cells, so "a||b" becomes "a", "", "b". At least one cell
    // always results.
    for (std::size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1) {
        cells.push_back(line.substr(start, at - start));
    }
    cells.push_back(line.substr(start));
    return cells;
}

ReportTable barTable(const std::vector<std::string>& lines) {
    ReportTable table;
    // ReportTableOf calls this only with at least one line. "^" must come before the blank, so "^
    // Size" is both marked and right-aligned with the head "Size".
    for (std::string head : splitAt(lines[0], '|')) {
        ReportTable::Column column;
        if (!head.empty() && head[0] == '^') {
            column.marked = true;
            head.erase(0, 1);
        }
        if (!head.empty() && head[0] == ' ') {
            column.rightAligned = true;
            head.erase(0, 1);
        }
        column.head = head;
        table.columns.push_back(column);
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Rows keep as many cells as their line has, which need not match the column count.
        table.rows.push_back(splitAt(lines[i], '|'));
    }
    return table;
}

// Rows "key<separator>value" under two heads; lines without the separator keep it all as key.
ReportTable pairTable(const std::vector<std::string>& lines, const std::string& separator,
                      const std::string& keyHead, const std::string& valueHead) {
    ReportTable table;
    table.columns = {{keyHead}, {valueHead}};
    for (const std::string& line : lines) {
        // Only the first separator splits, so "Time: 12:30" gives "Time" and "12:30".
        const auto at = line.find(separator);
        if (at == std::string::npos) {
            table.rows.push_back({trimmed(line), ""});
        } else {
            table.rows.push_back(
                {trimmed(line.substr(0, at)), trimmed(line.substr(at + separator.size()))});
        }
    }
    return table;
}

std::string cellAt(const std::string& line, std::size_t start, std::size_t end) {
    if (start >= line.size()) {
        return {};
    }
    // npos as the end takes the rest of the line, which is how the last column is read.
    return trimmed(line.substr(start, end == std::string::npos ? end : end - start));
}

bool hasTextUnder(const std::vector<std::string>& lines, std::size_t start, std::size_t end) {
    // The head line itself is skipped.
    return std::any_of(lines.begin() + 1, lines.end(),
                       [&](const std::string& line) { return !cellAt(line, start, end).empty(); });
}

// Column heads are words: a line that starts with anything else, or holds digits or signs
// ("00007ffe...", "+ Ethernet controller"), is data, not a head line.
bool isHeadLine(const std::string& line) {
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    return !line.empty() && letter(line[0]) && std::all_of(line.begin(), line.end(), [&](char c) {
        return letter(c) || c == ' ' || c == '.' || c == '-' || c == '_';
    });
}

std::optional<ReportTable> columnTable(const std::vector<std::string>& lines) {
    const std::string& head = lines[0];
    if (lines.size() < 2 || !isHeadLine(head)) {
        return std::nullopt;
    }
    std::vector<std::size_t> starts{0};
    // A column starts where a head word begins and every data line is either shorter or has a
    // blank just before that position. Example: head "Name  Size" over "foo   12" gives starts 0
    // and 6.
    for (std::size_t i = 1; i < head.size(); ++i) {
        if (head[i] != ' ' && head[i - 1] == ' ' &&
            std::all_of(lines.begin() + 1, lines.end(), [i](const std::string& line) {
                return line.size() < i || line[i - 1] == ' ';
            })) {
            starts.push_back(i);
        }
    }
    // A head word with nothing under it is part of the head before it ("file name").
    for (std::size_t k = starts.size() - 1; k > 0; --k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : std::string::npos;
        if (!hasTextUnder(lines, starts[k], end)) {
            starts.erase(starts.begin() + std::ptrdiff_t(k));
        }
    }
    // A single column is treated as free text.
    if (starts.size() < 2) {
        return std::nullopt;
    }
    // Each column ends where the next one starts, and the last runs to the end of the line.
    std::vector<std::size_t> ends(starts.begin() + 1, starts.end());
    ends.push_back(std::string::npos);
    ReportTable table;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        table.columns.push_back({cellAt(head, starts[k], ends[k])});
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> row;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            row.push_back(cellAt(lines[i], starts[k], ends[k]));
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

ReportTable stackTable(const ReportTab& tab, const std::vector<ReportSection>& sections) {
    ReportTable table;
    table.columns = {{"call stack"}};
    for (const std::size_t index : tab.sections) {
        // One row holds the thread name and one row each of its lines, all in the single column.
        table.rows.push_back({sections[index].name});
        for (const std::string& line : linesOf(sections[index].text)) {
            table.rows.push_back({line});
        }
    }
    return table;
}

} // namespace

bool IsPendingSection(const std::string& text) {
    // rfind from position 0 acts as a prefix test.
    return text.rfind(">> ", 0) == 0;
}

std::vector<ReportTab> ReportTabsOf(const std::vector<ReportSection>& sections) {
    std::vector<ReportTab> tabs;
    if (sections.empty()) {
        return tabs;
    }
    // Section 0 is always "general", even if its name holds a colon, because the stack search
    // starts at 1.
    tabs.push_back({"general", {0}});
    ReportTab stacks{"call stacks", {}};
    for (std::size_t i = 1; i < sections.size(); ++i) {
        if (isStackSection(sections[i])) {
            stacks.sections.push_back(i);
        }
    }
    if (!stacks.sections.empty()) {
        tabs.push_back(stacks);
    }
    for (std::size_t i = 1; i < sections.size(); ++i) {
        if (!isStackSection(sections[i])) {
            tabs.push_back({tabNameOf(sections[i].name), {i}});
        }
    }
    return tabs;
}

std::optional<ReportTable> ReportTableOf(const ReportTab& tab,
                                         const std::vector<ReportSection>& sections) {
    if (tab.sections.empty()) {
        return std::nullopt;
    }
    // This tab is matched by name before the pending and typed checks, so its sections always come
    // out as rows.
    if (tab.name == "call stacks") {
        return stackTable(tab, sections);
    }
    // Every other tab holds a single index, set by ReportTabsOf.
    const ReportSection& section = sections[tab.sections.front()];
    if (IsPendingSection(section.text) || section.typed) {
        return std::nullopt;
    }
    const std::vector<std::string> lines = linesOf(section.text);
    if (lines.empty()) {
        return std::nullopt;
    }
    // A "|" in the first line wins over the header and register layouts.
    if (lines[0].find('|') != std::string::npos) {
        return barTable(lines);
    }
    if (tab.sections.front() == 0) {
        return pairTable(lines, ":", "description", "value");
    }
    if (section.name == "cpu registers") {
        return pairTable(lines, " = ", "reg.", "content");
    }
    return columnTable(lines);
}

std::string ReportTabText(const ReportTab& tab, const std::vector<ReportSection>& sections) {
    std::string text;
    for (const std::size_t index : tab.sections) {
        // Sections are separated by one blank line with CRLF endings.
        text += (text.empty() ? "" : "\r\n\r\n") + sections[index].text;
    }
    return text;
}
