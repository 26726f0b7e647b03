#pragma once

#include "engine/Bitmap32.h"

#include <QByteArray>
#include <string>

// PNG reading into 32-bit bitmaps. The bitmap takes the picture's size. Transparency: without
// transparency information every pixel is opaque and alphaUsed is false; a key colour or a
// palette's transparency table gives those pixels their alpha (colour kept); an alpha channel
// is taken as it is. Grey, palette, 16-bit and interlaced files are converted to 8-bit ARGB.
// On failure the result is false and the bitmap is unchanged.
bool loadPngBytesToBitmap32(Bitmap32& bitmap, const QByteArray& bytes, bool& alphaUsed);
bool loadPngFileToBitmap32(Bitmap32& bitmap, const std::string& path, bool& alphaUsed);
// The sample pictures that new projects start with, stored as resources.
bool loadSampleResource(const std::string& name, Bitmap32& bitmap);

// Pictures larger than this on either side are refused before anything is allocated.
inline constexpr int maxPngSide = 16384;
