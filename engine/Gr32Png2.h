#pragma once

#include "engine/Bitmap32.h"

#include <QByteArray>
#include <cstdint>
#include <initializer_list>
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

// Writes an 8-bit RGB PNG (zlib level 9, not interlaced). Transparency is one key colour in
// tRNS: a random colour that no pixel of alpha 1..255 has; pixels of alpha 0 are written in it
// and every other pixel opaque with its RGB. Throws std::runtime_error when writing fails.
void saveBitmapPng(const Bitmap32& bitmap, const std::string& path);
// The same into memory.
QByteArray encodeBitmapPng(const Bitmap32& bitmap);

// A uniformly drawn colour (TColor order) that no pixel of alpha 1..255 in `image` has and that
// is none of `alsoExcluded`. Throws std::runtime_error when every colour is taken.
TColor randomKeyColor(const Bitmap32& image, std::initializer_list<TColor> alsoExcluded = {});

// Width and height from the header of a PNG file. False, with the outputs untouched, when the
// file does not start with the PNG signature and a sound image header.
bool readPngSize(const std::string& path, std::uint32_t& width, std::uint32_t& height);

// Pictures larger than this on either side are refused before anything is allocated.
inline constexpr int maxPngSide = 16384;
