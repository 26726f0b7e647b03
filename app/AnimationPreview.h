#pragma once

#include "engine/Bitmap32.h"

#include <cstdint>
#include <functional>
#include <optional>

// Draws one preview frame: the background at (1, 1), then every pixel of `part` of `source`
// whose alpha is not 0 as its opaque colour, one pixel or 2 × 2 with `doubleSize`, centred in
// `image` (halves rounded toward zero). Whatever falls outside `image` is left out.
void drawPreviewFrame(Bitmap32& image, const Bitmap32& background, const Bitmap32& source,
                      TRect part, bool doubleSize);

// The Animation window's preview: list playback, a row played forwards or back and forth, and
// the icon. The periodic tick calls `tick` with the clock's time.
class AnimationPreview {
public:
    static constexpr int backgroundCount = 4;
    static constexpr std::int64_t forwardPeriodMs = 200;
    static constexpr std::int64_t pingPongPeriodMs = 300;
    static constexpr std::int64_t emptyListRetryMs = 100;
    static constexpr std::int64_t listWaitMs = 100000; // until the shown entry sets the time

    void play() { on = true; }
    void stop();
    void nextRow();
    void previousRow();
    void toggleDoubleSize();
    // "Animate Row": plays the current cell's row forwards; pressed again, the list plays.
    void toggleAnimateRow();
    void nextBackground();
    // The background picture alone, no frame on it.
    void showBackground();

    // One tick: draws the frame that is due for the image mode.
    void tick(std::int64_t now);
    // The clock time from which `tick` draws; none while stopped or in the tile-set mode.
    std::optional<std::int64_t> nextDueTick() const;

    // The painters; each draws the frame it moves to.
    void animatePreviewStep(std::int64_t now);
    void previewStepForward();
    void previewStepPingPong();
    void drawIconPreview();
    // Shows `animCell` (held inside the grid) again.
    void drawCellFrame();

    int frameIndex = -1; // the entry shown; -1 starts the list again
    std::int64_t nextFrameTick = 0;
    bool on = false;
    bool forwardMode = false;
    bool doubleSize = false;
    int direction = 1;
    Bitmap32 image;                // the Animation window's picture
    std::function<void()> onDrawn; // the window shows `image`

private:
    void drawPart(const Bitmap32& source, TRect part);
    const Bitmap32& background(TPoint innerSize);

    Bitmap32 background_;
    int backgroundIndex_ = -1;
};

AnimationPreview& animationPreview();
// A new Animation window starts with the preview stopped and nothing drawn.
void resetAnimationPreview();
// The Animation window's step of the periodic tick.
void animationTick(std::int64_t now);
