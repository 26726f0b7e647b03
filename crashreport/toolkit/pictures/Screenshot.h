#pragma once

#include "crashreport/toolkit/pictures/NVBitmap.h"

#include <string>

// The screen of the X11 display in DISPLAY, with the mouse cursor drawn in. With
// applicationOnly only the visible parts of this process's top-level windows are kept and
// everything else is white; nothing when none of them is visible on the screen. Without an
// X11 display (Wayland alone, none at all) the result is nothing and a line on standard error
// says why. Safe to call from any thread that is not in a signal handler: it opens its own
// connection and never touches the toolkit of the windows.
INVBitmap CaptureScreen(bool applicationOnly);

// A ".bmp" file of 1, 4, 8 (palette), 24 or 32 bits per pixel without compression (32 bits
// also with bit fields), stored bottom-up or top-down; nothing when the file cannot be read or
// is not such a picture.
INVBitmap LoadBitmapFile(const std::string& fileName);
// The same from the file's bytes.
INVBitmap ParseBmpText(const std::string& bytes);
