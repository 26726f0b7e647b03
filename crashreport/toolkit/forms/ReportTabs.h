#pragma once

#include <optional>
#include <string>
#include <vector>

// One part of a bug report: the header (the first, named "general") or a section.
struct ReportSection {
    std::string name;
    std::string text;
    bool typed = false; // the user's own text: never read as a table
};

// A tab of the report's details pane and the sections it shows.
struct ReportTab {
    std::string name;
    std::vector<std::size_t> sections;
};

// "general", then "call stacks" for the per-thread stack sections (their names hold ":"),
// then one tab per further section; "cpu registers" reads "cpu regs", "disassembling"
// "disasm".
std::vector<ReportTab> ReportTabsOf(const std::vector<ReportSection>& sections);

struct ReportTable {
    struct Column {
        std::string head;
        bool marked = false; // its head began with "^"
        bool rightAligned = false;
    };
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
};

// A tab as a table, or nothing when it is free text:
// - a first line with "|" gives the heads ("^" marks, a leading blank aligns right) and every
//   line's cells split at "|";
// - the header: "description|value", split at the first ":";
// - "cpu registers": "reg.|content", split at " = ";
// - the call stacks: one row per thread name and per line, so that a line can be picked;
// - a column table as the report writes them (a head line of words that start the columns,
//   each column but the last padded with blanks): a head word starts a column when every row
//   has a blank just before it and some row has text under it. A section whose first line is
//   no head line (digits, signs) is text.
// A section still being calculated (">> ...") or typed by the user is text.
std::optional<ReportTable> ReportTableOf(const ReportTab& tab,
                                         const std::vector<ReportSection>& sections);

// The text a tab shows when it is no table.
std::string ReportTabText(const ReportTab& tab, const std::vector<ReportSection>& sections);

bool IsPendingSection(const std::string& text);
