#pragma once

#include "engine/Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One entry of the animation list, "#column.row@milliseconds".
struct AnimationEntry {
    TPoint cell;
    int milliseconds = 100; // 100 when the time does not parse; at least minFrameMs
};

inline constexpr int newEntryMs = 100;
inline constexpr int entryTimeStepMs = 10;
inline constexpr int minFrameMs = 10;

// Reads an entry against the sheet's grid: nothing when the cell part is malformed or names a
// cell outside 0..lastCell.
std::optional<AnimationEntry> parseAnimationEntry(std::string_view text, TPoint lastCell);
std::string animationEntryText(TPoint cell, int milliseconds);

inline constexpr const char* selectEntryText = "Please select an entry!";
inline constexpr const char* selectSubImageText = "Please select a subimage!";

// The "Animate!" list as its editor sees it: the entries, which of them are selected and the
// current item (-1: none). Each command returns the refusal to show, or nullptr.
struct AnimationListEditor {
    std::vector<std::string> entries;
    std::vector<bool> selected;
    int currentItem = -1;

    const char* addEvent(TPoint currentCell);
    const char* removeEvents();
    const char* moveUp();
    const char* moveDown();
    // Adds `delta` ms to the selected entries, or to all with `linkTimes`; never below 10 ms.
    const char* changeTimes(int delta, bool linkTimes, TPoint lastCell);
    // The internal clipboard's text: the selected entries joined with "%".
    std::string copy() const;
    void paste(const std::string& clipboard);

    int count() const { return int(entries.size()); }
    bool anySelected() const;

private:
    const char* moveSelected(int step);
    void insertAt(int index, std::string entry, bool select);
};
