#pragma once

#include "engine/Bitmap32.h"

#include <cstdint>
#include <memory>
#include <vector>

// Undo and redo of one bitmap. A step keeps only the rectangle that changed, as the XOR of the
// old and new pixels, so the same record turns either state into the other. Deltas are packed
// into a chain of blocks that grow by 400,000 bytes each.
class THistStore {
public:
    static constexpr std::size_t blockUnit = 10 * 40000;
    static constexpr int maxSide = 3000;

    explicit THistStore(const Bitmap32& bitmap);
    THistStore(const THistStore&) = delete;
    THistStore& operator=(const THistStore&) = delete;

    // Records the change from the last state to `bitmap` and returns the new position; when
    // nothing changed no step is made. Throws std::invalid_argument for a bitmap of another size.
    int storeDifference(const Bitmap32& bitmap);
    // The same for a bitmap known to differ from the last state only inside `changed`: only
    // that part is compared, and the step is the one the whole comparison would make.
    int storeDifference(const Bitmap32& bitmap, TRect changed);
    int getCurHistPos() const { return position_; }
    // Steps towards `target` (stopping at either end), then `bitmap` becomes that state.
    void goToHist(Bitmap32& bitmap, int target);
    // The same for a bitmap that differs from the last state only inside `bitmapDiffers`: only
    // the part that can differ is copied. Returns that part.
    TRect goToHist(Bitmap32& bitmap, int target, TRect bitmapDiffers);

    int stepCount() const { return int(steps_.size()); }
    TRect stepRect(int i) const { return steps_[std::size_t(i)].rect; }
    const Bitmap32& lastState() const { return lastState_; }
    // Bytes of memory held by the delta blocks.
    std::size_t blockBytes() const;
    int blockCount() const { return int(blocks_.size()); }

private:
    struct Step {
        TRect rect;
        std::uint8_t* data;
    };
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size;
    };

    bool getDiffRect(const Bitmap32& bitmap, TRect area);
    void dropStepsAfterPosition();
    std::uint8_t* reserve(std::size_t n);
    void applyStep(const Step& step);
    bool stepBack();
    bool stepForward();
    // Steps to `target`; returns the union of the rectangles of the steps applied.
    TRect stepTo(int target);

    std::vector<Block> blocks_;
    std::size_t freeBytes_ = 0;
    std::uint8_t* writePos_ = nullptr;
    std::vector<Step> steps_;
    int position_ = -1;
    Bitmap32 lastState_;
    TRect diffRect_;
};
