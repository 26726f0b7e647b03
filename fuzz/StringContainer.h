#pragma once

#include "FuzzCheck.h"
#include "crashreport/toolkit/files/QelZip.h"

#include <string>
#include <vector>

// A compressed-string container as the crash reporter writes one: the text's size, the size of
// the deflate data, the text's CRC-32, then the raw deflate data.
inline std::string stringContainer(const std::string& text) {
    std::vector<char> packed(text.size() * 11 / 10 + 64);
    const auto length = CompressBuffer(text.data(), packed.data(), text.size(), packed.size());
    fuzzCheck(length.has_value(), "compressing fits its buffer");
    std::string out;
    for (const std::uint32_t value : {std::uint32_t(text.size()), std::uint32_t(*length),
                                      ~UpdateCrc32(0xFFFFFFFF, text.data(), text.size())}) {
        for (int i = 0; i < 4; ++i) {
            out += char(value >> (8 * i));
        }
    }
    return out + std::string(packed.data(), *length);
}
