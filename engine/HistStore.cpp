#include "engine/HistStore.h"

#include <cstring>
#include <stdexcept>

namespace {

std::size_t rectBytes(TRect r) {
    return std::size_t(r.width()) * r.height() * sizeof(TColor32);
}

// First and one-past-last index where the two rows differ; first == last when they are equal.
void differingSpan(const TColor32* a, const TColor32* b, int width, int& first, int& last) {
    first = 0;
    while (first < width && a[first] == b[first]) {
        ++first;
    }
    last = width;
    while (last > first && a[last - 1] == b[last - 1]) {
        --last;
    }
}

} // namespace

THistStore::THistStore(const Bitmap32& bitmap) : lastState_(bitmap) {
    if (bitmap.width() > maxSide || bitmap.height() > maxSide) {
        throw std::invalid_argument("bitmap too large for the history");
    }
    // The first block gets its memory with the first step: a project may hold many layers that
    // are never edited, each with two histories.
    blocks_.push_back({nullptr, blockUnit});
    freeBytes_ = blockUnit;
}

std::size_t THistStore::blockBytes() const {
    std::size_t total = 0;
    for (const Block& b : blocks_) {
        total += b.bytes ? b.size : 0;
    }
    return total;
}

// The smallest rectangle within `area` where the bitmap differs from the last state; false when
// they are equal there.
bool THistStore::getDiffRect(const Bitmap32& bitmap, TRect area) {
    area = intersect(area, bitmap.boundsRect());
    if (area.isEmpty()) {
        return false;
    }
    const std::size_t spanBytes = std::size_t(area.width()) * sizeof(TColor32);
    auto rowDiffers = [&](int y) {
        return std::memcmp(lastState_.scanLine(y) + area.left, bitmap.scanLine(y) + area.left,
                           spanBytes) != 0;
    };
    int top = area.top;
    while (top < area.bottom && !rowDiffers(top)) {
        ++top;
    }
    if (top == area.bottom) {
        return false;
    }
    int bottom = area.bottom;
    while (!rowDiffers(bottom - 1)) {
        --bottom;
    }
    int left = area.right;
    int right = area.left;
    for (int y = top; y < bottom; ++y) {
        int first = 0;
        int last = 0;
        differingSpan(lastState_.scanLine(y) + area.left, bitmap.scanLine(y) + area.left,
                      area.width(), first, last);
        if (first < last) {
            left = std::min(left, area.left + first);
            right = std::max(right, area.left + last);
        }
    }
    diffRect_ = {left, top, right, bottom};
    return true;
}

void THistStore::dropStepsAfterPosition() {
    while (int(steps_.size()) - 1 > position_) {
        const Step& step = steps_.back();
        if (!blocks_.empty() && step.data == blocks_.back().bytes.get()) {
            blocks_.pop_back();
            freeBytes_ = 0;
            writePos_ = nullptr;
        } else {
            writePos_ = step.data;
            freeBytes_ += rectBytes(step.rect);
        }
        steps_.pop_back();
    }
}

// Blocks grow by one unit each. A block too small for the delta stays in the chain without
// memory behind it: it would only ever stay empty, and on a 2400 × 2400 sheet the empty ones
// before the first that fits a full-sheet delta would add up to hundreds of megabytes.
// A step writes every byte it reserves before anything reads it, so blocks are not cleared:
// their pages stay untouched until a step needs them.
std::uint8_t* THistStore::reserve(std::size_t n) {
    while (n > freeBytes_) {
        const std::size_t size = (blocks_.size() + 1) * blockUnit;
        if (size < n) {
            blocks_.push_back({nullptr, size});
            writePos_ = nullptr;
            freeBytes_ = 0;
            continue;
        }
        blocks_.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(size), size});
        writePos_ = blocks_.back().bytes.get();
        freeBytes_ = size;
    }
    if (!writePos_) {
        Block& first = blocks_.back();
        first.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(first.size);
        writePos_ = first.bytes.get();
    }
    std::uint8_t* at = writePos_;
    writePos_ += n;
    freeBytes_ -= n;
    return at;
}

int THistStore::storeDifference(const Bitmap32& bitmap) {
    return storeDifference(bitmap, bitmap.boundsRect());
}

int THistStore::storeDifference(const Bitmap32& bitmap, TRect changed) {
    if (!bitmap.sameSize(lastState_)) {
        throw std::invalid_argument("bitmap size differs from the history's");
    }
    if (!getDiffRect(bitmap, changed)) {
        return position_;
    }
    dropStepsAfterPosition();
    const TRect r = diffRect_;
    auto* delta = reinterpret_cast<TColor32*>(reserve(rectBytes(r)));
    for (int y = r.top; y < r.bottom; ++y) {
        const TColor32* oldRow = lastState_.scanLine(y) + r.left;
        const TColor32* newRow = bitmap.scanLine(y) + r.left;
        TColor32* lastRow = lastState_.scanLine(y) + r.left;
        for (int x = 0; x < r.width(); ++x) {
            *delta++ = oldRow[x] ^ newRow[x];
        }
        std::memcpy(lastRow, newRow, std::size_t(r.width()) * sizeof(TColor32));
    }
    steps_.push_back({r, reinterpret_cast<std::uint8_t*>(delta) - rectBytes(r)});
    position_ = int(steps_.size()) - 1;
    return position_;
}

void THistStore::applyStep(const Step& step) {
    const TRect r = step.rect;
    const auto* delta = reinterpret_cast<const TColor32*>(step.data);
    for (int y = r.top; y < r.bottom; ++y) {
        TColor32* row = lastState_.scanLine(y) + r.left;
        for (int x = 0; x < r.width(); ++x) {
            row[x] ^= *delta++;
        }
    }
}

bool THistStore::stepBack() {
    if (position_ < 0) {
        return false;
    }
    applyStep(steps_[std::size_t(position_)]);
    --position_;
    return position_ >= 0;
}

bool THistStore::stepForward() {
    if (position_ >= int(steps_.size()) - 1) {
        return false;
    }
    ++position_;
    applyStep(steps_[std::size_t(position_)]);
    return position_ < int(steps_.size()) - 1;
}

TRect THistStore::stepTo(int target) {
    TRect applied;
    for (bool more = position_ < int(steps_.size()) - 1; more && target > position_;) {
        applied = unionRect(applied, steps_[std::size_t(position_ + 1)].rect);
        more = stepForward();
    }
    for (bool more = position_ >= 0; more && target < position_;) {
        applied = unionRect(applied, steps_[std::size_t(position_)].rect);
        more = stepBack();
    }
    return applied;
}

void THistStore::goToHist(Bitmap32& bitmap, int target) {
    stepTo(target);
    bitmap = lastState_;
}

TRect THistStore::goToHist(Bitmap32& bitmap, int target, TRect bitmapDiffers) {
    if (!bitmap.sameSize(lastState_)) {
        goToHist(bitmap, target);
        return bitmap.boundsRect();
    }
    const TRect copied =
        intersect(unionRect(stepTo(target), bitmapDiffers), lastState_.boundsRect());
    bitmap.draw(copied.left, copied.top, lastState_, copied, DrawMode::Opaque);
    return copied;
}
