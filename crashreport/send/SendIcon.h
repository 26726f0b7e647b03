#pragma once

#include <string>

// The sending window's 32 × 32 picture, an envelope: a 40-byte info header and the pixels
// bottom-up as blue, green, red, alpha.
std::string SendIconBytes();
