#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One landing pad of a function, from the unwinder's tables (.eh_frame_hdr, the frame
// description and its language-specific data): where control lands when an exception
// leaves a call in the try range, and which exception types the pad catches there.
struct TLandingPad {
    std::uintptr_t tryStart = 0; // the call-site range that lands here
    std::uintptr_t tryEnd = 0;   // exclusive
    std::uintptr_t pad = 0;
    std::vector<std::string> catches; // type names; "" = every exception (catch (...))
    bool cleanup = false;             // runs destructors and resumes unwinding
};

// The landing pads of the function that holds the address; every table byte is read
// through TryReadMemory, so damaged tables give fewer pads, never a fault.
std::vector<TLandingPad> LandingPadsOf(std::uintptr_t address);
