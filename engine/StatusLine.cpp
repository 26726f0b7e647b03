/*
 * Holds one status message behind a mutex. show sets the text and colour and arms a fade and a
 * clear; tick, on the GUI thread, turns the steps that are due into a new look; nextDueTick tells
 * the caller when to tick next.
 */
#include "engine/StatusLine.h"

#include "engine/Clock.h"
#include "engine/ColorMath.h"

void StatusLine::show(const std::string& text, TColor color, std::int64_t now) {
    std::lock_guard lock(mutex_);
    statusColor_ = color;
    look_ = {text, color, 0};
    lookChanged_ = true;
    statusClearPending_ = true;
    statusClearTick_ = now + clearAfterMs;
    statusFading_ = true;
    statusFadePercent_ = 100;
}

std::optional<StatusLook> StatusLine::tick(std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (statusFading_ && now >= statusFadeDueTick_) {
        // Starting at 100 and going down by 4 per step, the percent reaches 0 after 26 steps; the
        // next due step finds -4 and ends the fade.
        if (statusFadePercent_ >= 0) {
            const double ratio = statusFadePercent_ / 100.0;
            look_.background = blendColors(statusColor_, restColor, ratio);
            look_.textColor = blendColors(0, restColor, ratio);
            lookChanged_ = true;
            statusFadeDueTick_ = now + fadeStepMs;
            statusFadePercent_ -= fadeStepPercent;
        } else {
            statusFading_ = false;
        }
    }
    if (statusClearPending_ && now > statusClearTick_) {
        look_.text.clear();
        lookChanged_ = true;
        statusClearPending_ = false;
    }
    if (!lookChanged_) {
        return std::nullopt;
    }
    // Reset here so each change is returned only once.
    lookChanged_ = false;
    return look_;
}

StatusLook StatusLine::look() const {
    std::lock_guard lock(mutex_);
    return look_;
}

std::optional<std::int64_t> StatusLine::nextDueTick() const {
    std::lock_guard lock(mutex_);
    EarliestDue due;
    if (lookChanged_) {
        due.at(EarliestDue::atOnce);
    }
    if (statusFading_) {
        due.at(statusFadeDueTick_);
    }
    if (statusClearPending_) {
        // after rather than at, because tick clears only once the clock has passed
        // statusClearTick_.
        due.after(statusClearTick_);
    }
    return due.value();
}
