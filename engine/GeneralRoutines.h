#pragma once

#include "engine/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class Bitmap32;

// A stable, non-negative identity of this machine below 2147483647: the FNV-1 hash of the first
// readable machine-id file, trimmed. 0 when none can be read.
std::int32_t getMachineId();
std::int32_t getMachineId(const std::vector<std::string>& candidateFiles);

// `n` letters and digits, drawn from one generator that the system seeds once per process.
std::string randomId(int n);

// Keyed scrambling of a password for the web service; applying it twice gives the text back.
// Every byte stays in its range (below 32 unchanged, 32-63, 64-127, 128-255).
std::string scrambleWithKey(const std::string& text);
std::string scrambleWithKey(const std::string& text, const std::string& key);

// "hh:mm:ss", every part at least two digits; hours are not capped at 24.
std::string formatSeconds(std::int64_t seconds);

// Every pixel that is not fully transparent and has the colour `from` becomes `to`, opaque.
void replaceColor(TColor from, TColor to, Bitmap32& bitmap);
