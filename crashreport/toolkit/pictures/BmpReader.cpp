/*
 * Decodes an uncompressed BMP held in a string into an NVBitmap, filling blue, green and red in
 * the first three bytes of each 4-byte pixel. ParseBmpText checks the headers, the palette and the
 * extent of the pixel data against the string before allocating, then reads the stored rows in
 * top-down order. LoadBitmapFile reads a whole file of bounded size and passes it on. Palette
 * depths of 1, 4 and 8 bits, 24 and 32-bit pixels, and 32-bit bit fields are accepted.
 */
#include "crashreport/toolkit/files/ByteOrder.h"
#include "crashreport/toolkit/pictures/Screenshot.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiBitfields = 3;
// Larger files are no screenshot an editor gives back.
constexpr std::streamoff MaxFileSize = 512LL * 1024 * 1024;

std::uint16_t loadLittle16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Extracts one channel with its mask, scaled to 8 bits.
unsigned char maskedChannel(std::uint32_t value, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    // The loop stops because mask is non-zero here; shift ends at the lowest set bit.
    while (!(mask >> shift & 1)) {
        ++shift;
    }
    const std::uint32_t bits = mask >> shift;
    const std::uint32_t channel = (value & mask) >> shift;
    // Scales the channel's own range onto 0 to 255: mask 0x3FF00000 has shift 20 and range 1023,
    // so a channel of 512 becomes 127.
    return static_cast<unsigned char>(std::uint64_t(channel) * 255 / bits);
}

struct Masks {
    std::uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
};

bool isPaletteDepth(std::uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

// The palette index of pixel x in a row of 1, 4 or 8 bits per pixel, first pixel highest.
unsigned paletteIndex(const unsigned char* row, std::int32_t x, int bits) {
    // Example at 4 bits: pixel 2 starts at bit 8 and is the high nibble of byte 1, and pixel 3 is
    // its low nibble.
    const std::uint64_t bit = std::uint64_t(x) * unsigned(bits);
    const unsigned shift = 8 - unsigned(bits) - unsigned(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

} // namespace

INVBitmap ParseBmpText(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (text.size() < 54 || p[0] != 'B' || p[1] != 'M') {
        return nullptr;
    }
    const std::uint32_t pixelOffset = loadLittle32(p + 10);
    const std::uint32_t headerSize = loadLittle32(p + 14);
    // The info header must be at least 40 bytes and lie within the text.
    if (headerSize < 40 || 14 + std::uint64_t(headerSize) > text.size()) {
        return nullptr;
    }
    const auto width = static_cast<std::int32_t>(loadLittle32(p + 18));
    const auto rawHeight = static_cast<std::int32_t>(loadLittle32(p + 22));
    const std::uint16_t bits = loadLittle16(p + 28);
    const std::uint32_t compression = loadLittle32(p + 30);
    // The most negative height is refused because its negation would overflow.
    if (width < 1 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min() ||
        (bits != 24 && bits != 32 && !isPaletteDepth(bits)) ||
        (compression != BiRgb && compression != BiBitfields) ||
        (compression == BiBitfields && bits != 32)) {
        return nullptr;
    }
    // A negative height marks rows stored top-down; a positive one stores the bottom row first.
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    Masks masks;
    if (compression == BiBitfields) {
        // The masks follow a 40-byte header, or sit inside the larger ones.
        if (14 + 40 + 12 > text.size()) {
            return nullptr;
        }
        masks = {loadLittle32(p + 54), loadLittle32(p + 58), loadLittle32(p + 62)};
    }
    // A palette of blue, green, red, unused entries follows the header.
    std::uint32_t paletteEntries = 0;
    const unsigned char* palette = p + 14 + headerSize;
    if (isPaletteDepth(bits)) {
        const std::uint32_t used = loadLittle32(p + 46);
        // A used-colour count of 0, or one above what the depth allows, means the full palette,
        // for example 256 entries at 8 bits.
        paletteEntries = used == 0 || used > (1u << bits) ? 1u << bits : used;
        if (14 + std::uint64_t(headerSize) + 4 * std::uint64_t(paletteEntries) > text.size()) {
            return nullptr;
        }
    }
    // Rows are padded to 4 bytes: width 3 at 24 bits uses 9 bytes and occupies 12.
    const std::uint64_t rowBytes = (std::uint64_t(width) * bits + 31) / 32 * 4;
    // Checking pixelOffset first keeps the subtraction from wrapping.
    if (pixelOffset > text.size() || rowBytes * std::uint64_t(height) > text.size() - pixelOffset) {
        return nullptr;
    }
    INVBitmap bitmap = NVBitmap::create(width, height);
    if (!bitmap) {
        return nullptr;
    }
    const int step = bits / 8;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t stored = topDown ? y : height - 1 - y;
        const unsigned char* row = p + pixelOffset + rowBytes * std::uint64_t(stored);
        unsigned char* out = bitmap->scanLine(y);
        for (std::int32_t x = 0; x < width; ++x, out += 4) {
            if (paletteEntries > 0) {
                // An index past the palette shows black.
                const unsigned index = paletteIndex(row, x, bits);
                const bool known = index < paletteEntries;
                for (int k = 0; k < 3; ++k) {
                    out[k] = known ? palette[4 * index + unsigned(k)] : 0;
                }
                continue;
            }
            const unsigned char* in = row + std::size_t(x) * std::size_t(step);
            if (compression == BiBitfields) {
                const std::uint32_t v = loadLittle32(in);
                out[0] = maskedChannel(v, masks.blue);
                out[1] = maskedChannel(v, masks.green);
                out[2] = maskedChannel(v, masks.red);
            } else {
                // For 32-bit pixels without bit fields, only the first three bytes are copied and
                // the fourth is not read.
                std::copy_n(in, 3, out);
            }
        }
    }
    return bitmap;
}

INVBitmap LoadBitmapFile(const std::string& fileName) {
    // Opening at the end lets tellg give the size; the stream is then rewound to read everything.
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) {
        return nullptr;
    }
    const std::streamoff size = in.tellg();
    // Empty files and files over MaxFileSize are refused before any buffer is made.
    if (size <= 0 || size > MaxFileSize) {
        return nullptr;
    }
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) {
        return nullptr;
    }
    return ParseBmpText(bytes);
}
