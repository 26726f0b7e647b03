#pragma once

#include <functional>

// A second start whose running copy does not answer: a window says so and lets the user keep
// waiting or give up. Returns true once `answered` holds, false when the user gave up; the
// window goes away by itself when the answer comes. Needs the application object.
bool waitForBusyCopy(const std::function<bool()>& answered);
