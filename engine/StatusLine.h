#pragma once

#include "engine/EngineView.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The status line: a message on its own colour that fades to grey in 26 steps of 200 ms while
// its text turns from black to grey; the text is cleared after 4000 ms. Any thread may show a
// message; only the GUI thread's tick applies it to the window.
class StatusLine {
public:
    static constexpr TColor errorColor = 225;
    static constexpr TColor okColor = 0x1CBB1C;
    static constexpr TColor restColor = restGrey;
    static constexpr std::int64_t clearAfterMs = 4000;
    static constexpr std::int64_t fadeStepMs = 200;
    static constexpr int fadeStepPercent = 4;

    void show(const std::string& text, TColor color, std::int64_t now);
    // GUI thread: runs the due fade and clear steps; returns the new look when it changed.
    std::optional<StatusLook> tick(std::int64_t now);
    StatusLook look() const;
    // The clock time from which `tick` has work (a new look: any time); none when idle.
    std::optional<std::int64_t> nextDueTick() const;

private:
    mutable std::mutex mutex_;
    StatusLook look_{"", restColor, restColor};
    bool lookChanged_ = false;
    TColor statusColor_ = errorColor;
    bool statusClearPending_ = false;
    std::int64_t statusClearTick_ = 0;
    bool statusFading_ = false;
    int statusFadePercent_ = -1;
    std::int64_t statusFadeDueTick_ = 0;
};
