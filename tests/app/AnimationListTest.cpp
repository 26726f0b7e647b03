/*
 * Table-driven tests of the animation entry parser and of AnimationListEditor's commands, with no
 * widgets involved. Each case sets up a list of entries, selection marks and a current item, then
 * runs one command. It then compares the entries, the marks, the current item and the refusal
 * text, which is null when the command went through.
 */
#include "app/AnimationList.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Bounds are inclusive: "#4.4" is accepted and "#5.0" is not, so {4, 4} is the last cell, not a
// count.
constexpr TPoint grid{4, 4};

TEST(AnimationEntryTest, ReadsEntriesAgainstTheGrid) {
    struct Case {
        const char* text;
        std::optional<TPoint> cell;
        int ms;
    };
    // Times below 10 ms (5, 0, -4) read as 10. A missing or non-numeric time reads as 100. A bad
    // prefix, a missing part, an extra part, a negative or out-of-grid cell, or an overflowing
    // number gives no entry.
    const Case cases[] = {
        {"#1.2@50", TPoint{1, 2}, 50},         {"#4.4@100", TPoint{4, 4}, 100},
        {"#1.2@5", TPoint{1, 2}, 10},          {"#1.2@-4", TPoint{1, 2}, 10},
        {"#1.2@0", TPoint{1, 2}, 10},          {"#1.2@x", TPoint{1, 2}, 100},
        {"#1.2@", TPoint{1, 2}, 100},          {"#5.0@100", std::nullopt, 0},
        {"#0.5@100", std::nullopt, 0},         {"#-1.0@100", std::nullopt, 0},
        {"#a.0@100", std::nullopt, 0},         {"1.2@100", std::nullopt, 0},
        {"#1@100", std::nullopt, 0},           {"#1.2", std::nullopt, 0},
        {"#1.2.3@100", std::nullopt, 0},       {"", std::nullopt, 0},
        {"#99999999999.0@1", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto entry = parseAnimationEntry(c.text, grid);
        ASSERT_EQ(entry.has_value(), c.cell.has_value()) << c.text;
        if (entry) {
            EXPECT_EQ(entry->cell, *c.cell) << c.text;
            EXPECT_EQ(entry->milliseconds, c.ms) << c.text;
        }
    }
}

// Entries are named by their column: "#c.0@100".
std::vector<std::string> entries(std::initializer_list<int> columns) {
    std::vector<std::string> list;
    for (int c : columns) {
        list.push_back(animationEntryText({c, 0}, 100));
    }
    return list;
}

// Each '1' in marks selects the entry at that position, and any other character leaves it
// unselected.
AnimationListEditor editor(std::vector<std::string> list, const std::string& marks, int current) {
    AnimationListEditor e;
    e.entries = std::move(list);
    for (char mark : marks) {
        e.selected.push_back(mark == '1');
    }
    e.currentItem = current;
    return e;
}

std::string marksOf(const AnimationListEditor& e) {
    std::string marks;
    for (bool s : e.selected) {
        marks += s ? '1' : '0';
    }
    return marks;
}

TEST(AnimationListEditorTest, CommandsOnEntriesSelectionAndCurrentItem) {
    struct Case {
        const char* name;
        AnimationListEditor before;
        std::function<const char*(AnimationListEditor&)> command;
        std::vector<std::string> entries;
        const char* marks;
        int current;
        const char* refusal;
    };
    auto add = [](TPoint cell) {
        return [cell](AnimationListEditor& e) { return e.addEvent(cell); };
    };
    auto remove = [](AnimationListEditor& e) { return e.removeEvents(); };
    auto up = [](AnimationListEditor& e) { return e.moveUp(); };
    auto down = [](AnimationListEditor& e) { return e.moveDown(); };
    // Two traces. With marks "0110", add inserts after index 2, at index 3, and only the new entry
    // is selected and current. With marks "011" in [0,1,2], moving up gives [1,2,0], marks "110",
    // and the current item goes from 2 to 1.
    const Case cases[] = {
        {"add appends when nothing is selected", editor(entries({0, 1}), "00", 0), add({3, 0}),
         entries({0, 1, 3}), "001", 2, nullptr},
        {"add goes after the last selected", editor(entries({0, 1, 2, 3}), "0110", 1), add({3, 0}),
         entries({0, 1, 2, 3, 3}), "00010", 3, nullptr},
        {"add with the icon current", editor(entries({0}), "1", 0), add({-1, -1}), entries({0}),
         "1", 0, selectSubImageText},
        {"remove selected, select the old index", editor(entries({0, 1, 2, 3}), "0101", 3), remove,
         entries({0, 2}), "01", 1, nullptr},
        {"remove the last entry", editor(entries({0}), "1", 0), remove, {}, "", -1, nullptr},
        {"remove without a selection", editor(entries({0, 1}), "00", 0), remove, entries({0, 1}),
         "00", 0, selectEntryText},
        {"a run moves up as one", editor(entries({0, 1, 2}), "011", 2), up, entries({1, 2, 0}),
         "110", 1, nullptr},
        {"up with the first selected", editor(entries({0, 1, 2}), "101", 2), up, entries({0, 1, 2}),
         "101", 2, nullptr},
        {"up without a current item", editor(entries({0, 1}), "01", -1), up, entries({0, 1}), "01",
         -1, selectEntryText},
        {"down", editor(entries({0, 1, 2}), "100", 0), down, entries({1, 0, 2}), "010", 1, nullptr},
        {"down with the last selected", editor(entries({0, 1, 2}), "011", 1), down,
         entries({0, 1, 2}), "011", 1, nullptr},
    };
    for (const Case& c : cases) {
        // Every case works on a copy, so the table's starting editors stay unchanged.
        AnimationListEditor e = c.before;
        const char* refusal = c.command(e);
        EXPECT_EQ(e.entries, c.entries) << c.name;
        EXPECT_EQ(marksOf(e), c.marks) << c.name;
        EXPECT_EQ(e.currentItem, c.current) << c.name;
        EXPECT_STREQ(refusal, c.refusal) << c.name;
    }
}

TEST(AnimationListEditorTest, TimesMoveInStepsAndNeverFallBelowTenMs) {
    // Only the selected entries change: 15 - 10 = 5 is raised to 10, and 10 stays 10.
    AnimationListEditor e = editor({"#0.0@15", "#1.0@10", "#2.0@100", "#9.9@50"}, "1100", 0);
    EXPECT_EQ(e.changeTimes(-entryTimeStepMs, false, grid), nullptr);
    EXPECT_EQ(e.entries, (std::vector<std::string>{"#0.0@10", "#1.0@10", "#2.0@100", "#9.9@50"}));
    EXPECT_EQ(marksOf(e), "1100");

    e.currentItem = -1;
    // Without a current item, an unlinked change is refused even though entries are selected.
    EXPECT_STREQ(e.changeTimes(entryTimeStepMs, false, grid), selectEntryText);
    EXPECT_EQ(e.changeTimes(entryTimeStepMs, true, grid), nullptr) << "Link Times: every entry";
    // Link Times adds 10 ms to every entry inside the grid. "#9.9" lies outside the 4 by 4 grid
    // and keeps its 50 ms.
    EXPECT_EQ(e.entries, (std::vector<std::string>{"#0.0@20", "#1.0@20", "#2.0@110", "#9.9@50"}))
        << "an entry outside the grid stays as it is";
}

TEST(AnimationListEditorTest, CopyAndPasteKeepTheOrderAfterTheCurrentItem) {
    AnimationListEditor e = editor(entries({0, 1, 2}), "101", 1);
    const std::string copied = e.copy();
    // Selected entries are joined by '%' in list order. With no selection, copy takes the current
    // item alone, and with neither it gives an empty string.
    EXPECT_EQ(copied, "#0.0@100%#2.0@100");
    EXPECT_EQ(editor(entries({0, 1}), "00", 1).copy(), "#1.0@100") << "the current item alone";
    EXPECT_EQ(editor(entries({0, 1}), "00", -1).copy(), "");

    e.paste(copied);
    // Pasted after current item 1: the earlier selection of entry 0 stays and entry 1 is
    // deselected. The pasted entries and the old entry 2 end up selected, and the first pasted
    // entry becomes current.
    EXPECT_EQ(e.entries, entries({0, 1, 0, 2, 2}));
    EXPECT_EQ(marksOf(e), "10111") << "the current item is deselected, the pasted selected";
    EXPECT_EQ(e.currentItem, 2);

    AnimationListEditor top = editor(entries({1}), "0", -1);
    // With no current item, the paste goes to the top of the list.
    top.paste(copied);
    EXPECT_EQ(top.entries, entries({0, 2, 1}));
    AnimationListEditor empty;
    empty.paste(copied);
    EXPECT_EQ(empty.entries, entries({0, 2}));
    // Pasting an empty string adds nothing.
    empty.paste("");
    EXPECT_EQ(empty.count(), 2);
}

} // namespace
