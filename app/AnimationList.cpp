/*
 * Parses and formats animation entries of the form "#column.row@milliseconds", and runs the editor
 * commands on a plain copy of the list: entries, a parallel vector of selection flags and a
 * current index. Commands return a refusal text or nullptr. Every insertion and erasure changes
 * both vectors together, so they keep the same length. Entries stay text; commands that need a
 * cell or a time parse them against the grid's last cell and leave any entry that does not parse
 * unchanged.
 */
#include "app/AnimationList.h"

#include <algorithm>
#include <charconv>

namespace {

// The whole text must be one decimal int: "12" gives 12, while "12a", "+3", "" and out-of-range
// numbers give nothing; a leading minus is accepted, so callers reject negative values themselves.
std::optional<int> decimalOf(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<AnimationEntry> parseAnimationEntry(std::string_view text, TPoint lastCell) {
    const std::size_t at = text.find('@');
    const std::size_t dot = text.find('.');
    // The text must start with '#', and its first '.' must come before its first '@'.
    if (!text.starts_with('#') || at == std::string_view::npos || dot == std::string_view::npos ||
        dot > at) {
        return std::nullopt;
    }
    // "#3.1@250": dot 2 and at 4 give the column text "3", the row text "1" and the time text
    // "250".
    const auto column = decimalOf(text.substr(1, dot - 1));
    const auto row = decimalOf(text.substr(dot + 1, at - dot - 1));
    if (!column || !row || *column < 0 || *column > lastCell.x || *row < 0 || *row > lastCell.y) {
        return std::nullopt;
    }
    const auto ms = decimalOf(text.substr(at + 1));
    // A missing or bad time does not reject the entry: "#3.1@" gets 100 ms, and "#3.1@5" is raised
    // to 10 ms.
    return AnimationEntry{{*column, *row}, ms ? std::max(*ms, minFrameMs) : newEntryMs};
}

std::string animationEntryText(TPoint cell, int milliseconds) {
    return "#" + std::to_string(cell.x) + "." + std::to_string(cell.y) + "@" +
           std::to_string(milliseconds);
}

bool AnimationListEditor::anySelected() const {
    return std::find(selected.begin(), selected.end(), true) != selected.end();
}

void AnimationListEditor::insertAt(int index, std::string entry, bool select) {
    entries.insert(entries.begin() + index, std::move(entry));
    selected.insert(selected.begin() + index, select);
}

const char* AnimationListEditor::addEvent(TPoint currentCell) {
    // {-1, -1} is the value for "no cell selected".
    if (currentCell == TPoint{-1, -1}) {
        return selectSubImageText;
    }
    std::string entry = animationEntryText(currentCell, newEntryMs);
    if (!anySelected()) {
        // With no selection the new entry is appended, then becomes the only selected entry and
        // the current one.
        insertAt(count(), std::move(entry), true);
        currentItem = count() - 1;
        return nullptr;
    }
    // Index of the last selected flag: for {0,1,1,0} the reverse find stops at index 2, its base()
    // is 3, and 3 - 1 = 2, so the new entry goes to index 3 as the only selected entry.
    const int last =
        int(std::find(selected.rbegin(), selected.rend(), true).base() - selected.begin()) - 1;
    std::fill(selected.begin(), selected.end(), false);
    insertAt(last + 1, std::move(entry), true);
    currentItem = last + 1;
    return nullptr;
}

const char* AnimationListEditor::removeEvents() {
    if (!anySelected()) {
        return selectEntryText;
    }
    // Erasing backwards keeps the indices still to be visited valid.
    for (int i = count() - 1; i >= 0; --i) {
        if (selected[std::size_t(i)]) {
            entries.erase(entries.begin() + i);
            selected.erase(selected.begin() + i);
        }
    }
    // The current index is clamped to the last remaining entry (-1 when the list is now empty),
    // and that entry becomes selected.
    currentItem = std::min(currentItem, count() - 1);
    if (currentItem >= 0) {
        selected[std::size_t(currentItem)] = true;
    }
    return nullptr;
}

const char* AnimationListEditor::moveUp() {
    return moveSelected(-1);
}

const char* AnimationListEditor::moveDown() {
    return moveSelected(1);
}

// Works from the edge the entries move towards, so that a run of selected entries moves as one.
const char* AnimationListEditor::moveSelected(int step) {
    if (currentItem < 0 || currentItem >= count()) {
        return selectEntryText;
    }
    // When a selected entry already sits at the edge it is moving towards, nothing moves and no
    // refusal is shown.
    if (step < 0 ? selected.front() : selected.back()) {
        return nullptr;
    }
    // Moving up, i runs from 1 upwards; moving down, from count-2 downwards. For flags {0,1,1},
    // moving up swaps 1 with 0, then 2 with 1, giving {1,1,0}.
    for (int i = step < 0 ? 1 : count() - 2; i >= 0 && i < count(); i -= step) {
        if (!selected[std::size_t(i)]) {
            continue;
        }
        const int j = i + step;
        std::swap(entries[std::size_t(i)], entries[std::size_t(j)]);
        std::vector<bool>::swap(selected[std::size_t(i)], selected[std::size_t(j)]);
        // The current index follows the entry that moved, or the entry it swapped places with.
        if (currentItem == i) {
            currentItem = j;
        } else if (currentItem == j) {
            currentItem = i;
        }
    }
    return nullptr;
}

const char* AnimationListEditor::changeTimes(int delta, bool linkTimes, TPoint lastCell) {
    // Linked times change every entry, so they need no current item.
    if (currentItem < 0 && !linkTimes) {
        return selectEntryText;
    }
    for (int i = 0; i < count(); ++i) {
        if (!linkTimes && !selected[std::size_t(i)]) {
            continue;
        }
        // An entry that does not name a cell of the grid is left as it stands.
        if (const auto entry = parseAnimationEntry(entries[std::size_t(i)], lastCell)) {
            entries[std::size_t(i)] =
                animationEntryText(entry->cell, std::max(entry->milliseconds + delta, minFrameMs));
        }
    }
    return nullptr;
}

std::string AnimationListEditor::copy() const {
    std::string text;
    for (int i = 0; i < count(); ++i) {
        if (selected[std::size_t(i)]) {
            // Joins with '%': entries "a" and "b" give "a%b".
            text += (text.empty() ? "" : "%") + entries[std::size_t(i)];
        }
    }
    if (text.empty() && currentItem >= 0) {
        text = entries[std::size_t(currentItem)];
    }
    return text;
}

void AnimationListEditor::paste(const std::string& clipboard) {
    if (clipboard.empty()) {
        return;
    }
    std::vector<std::string> copied;
    // Splits on every '%': "a%b" gives "a" and "b", while "a%" and "a%%b" also give empty pieces,
    // and those are inserted as empty entries.
    for (std::size_t start = 0;;) {
        const std::size_t end = clipboard.find('%', start);
        copied.push_back(clipboard.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (currentItem >= 0) {
        // Only the pasted entries end up selected.
        selected[std::size_t(currentItem)] = false;
    }
    int at = currentItem + 1; // the top when there is no current item
    for (std::string& entry : copied) {
        insertAt(at++, std::move(entry), true);
    }
    // The first pasted entry becomes current: with current 2 and three pasted entries, they go to
    // 3..5 and current becomes 3.
    currentItem = std::min(currentItem + 1, count() - 1);
}
