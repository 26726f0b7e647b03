#pragma once

#include "engine/Bitmap32.h"

#include <QByteArray>
#include <string>
#include <vector>

inline constexpr const char* wrongPngSizeMessage =
    "The file does not have the right size or is invalid!";

// Replaces the pixels of `bitmap` with the PNG at `path` when the picture has exactly the
// bitmap's size; fully transparent pixels become transparent white. Otherwise, and for files
// that are not PNGs or do not decode, the status line shows `wrongPngSizeMessage`, the bitmap
// is left as it was and the result is false.
bool importPngSameSize(Bitmap32& bitmap, const std::string& path);

// One frame of the animated GIF: the sheet rectangle it shows and its delay.
struct GifFrame {
    TRect source;
    int delayHundredths = 0;
    friend bool operator==(const GifFrame&, const GifFrame&) = default;
};

// Reads an animation entry "#c.r@ms" against the sheet's grid. The delay is ms div 10, held to
// what a GIF can store. Throws std::invalid_argument for a malformed entry or a cell outside
// the grid.
GifFrame parseAnimationEntry(const std::string& entry, TPoint cellSize, TPoint lastCell);

// The animated GIF of the frames of `sheet`: pixels that are not fully opaque are transparent,
// every frame is restored to the background after its delay, and the animation loops forever.
// Frames of more than 255 colours are reduced to 255.
QByteArray encodeGifAnimation(const Bitmap32& sheet, const std::vector<GifFrame>& frames);

// Writes the animated GIF of the animation entries, one frame per entry from the composed
// visible layers. Every entry is checked before anything is written (see parseAnimationEntry);
// write errors throw std::runtime_error.
void exportGifAnimation(const std::string& path, const std::vector<std::string>& entries);
