/*
 * Encodes a bitmap as an indexed-colour PNG held in a string. asPngText first tries a 256-entry
 * palette built by WuQuantize, mapping each pixel through a cache of nearest palette entries. It
 * falls back to a 4-bit grey picture when the mode's size limit is exceeded or the colour encoding
 * fails. Both paths build rows that start with a zero filter byte and hand them to pngText, which
 * wraps them in a zlib stream and the IHDR, PLTE, IDAT and IEND chunks. The grey path rewrites the
 * bitmap's pixels, so it must run after the colour one.
 */
#include "crashreport/toolkit/files/ByteOrder.h"
#include "crashreport/toolkit/pictures/NVBitmap.h"
#include "crashreport/toolkit/files/QelZip.h"
#include "crashreport/toolkit/pictures/WuQuantizer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <zlib.h>

// The PNG writer keeps screenshots small: a 256-colour palette picture, or 16 grey levels.

namespace {

constexpr std::array<std::uint8_t, 16> GreyLevels = {0,   28,  52,  73,  92,  109, 125, 140,
                                                     155, 170, 185, 199, 213, 227, 241, 255};
constexpr std::uint16_t NoEntry = 65535;

// Writes one chunk: the big-endian data length, the four-letter type, the data, then a CRC seeded
// with all ones and complemented at the end, which covers the type and data but not the length.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    unsigned char head[8];
    storeBig32(head, static_cast<std::uint32_t>(data.size()));
    std::copy_n(type, 4, head + 4);
    std::uint32_t crc = UpdateCrc32(0xFFFFFFFF, head + 4, 4);
    crc = ~UpdateCrc32(crc, data.data(), data.size());
    unsigned char tail[4];
    storeBig32(tail, crc);
    png.append(reinterpret_cast<const char*>(head), 8);
    png.append(data);
    png.append(reinterpret_cast<const char*>(tail), 4);
}

// zlib header 78 01, raw deflate, Adler-32; empty when deflate fails.
std::string zlibStream(const std::string& raw) {
    // The buffer leaves room for data that grows when compressed: for 1000 input bytes it holds 2
    // + 1100 + 12 + 4 = 1118 bytes, and the compressor may use all of it but the two header bytes
    // and the four checksum bytes.
    std::string out(2 + raw.size() * 11 / 10 + 12 + 4, '\0');
    out[0] = 0x78;
    out[1] = 0x01;
    const auto length = CompressBuffer(raw.data(), out.data() + 2, raw.size(), out.size() - 6);
    if (!length) {
        return {};
    }
    // The Adler-32 trailer covers the uncompressed rows and is stored big-endian right after the
    // compressed data; the string is then cut to header, data and trailer.
    const uLong adler =
        adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    storeBig32(reinterpret_cast<unsigned char*>(out.data()) + 2 + *length,
               static_cast<std::uint32_t>(adler));
    out.resize(2 + *length + 4);
    return out;
}

// rows holds the filtered image data (a 0 filter byte ahead of every row).
std::string pngText(int width, int height, const std::string& palette, const std::string& rows) {
    const std::string idat = zlibStream(rows);
    if (idat.empty()) {
        return {};
    }
    // IHDR bytes 10 to 12 (compression, filter, interlace) stay zero. Bit depth is 8 for a full
    // 256-entry palette and 4 for the 16-entry grey one, and colour type 3 means palette indices.
    std::string ihdr(13, '\0');
    auto* h = reinterpret_cast<unsigned char*>(ihdr.data());
    storeBig32(h, static_cast<std::uint32_t>(width));
    storeBig32(h + 4, static_cast<std::uint32_t>(height));
    h[8] = palette.size() == 768 ? 8 : 4;
    h[9] = 3;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "PLTE", palette);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

// Picks the entry with the smallest sum of absolute channel differences; on a tie the lower index
// stays.
int nearestEntry(const Palette256& palette, int r, int g, int b) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int distance = std::abs(palette[i * 3] - r) + std::abs(palette[i * 3 + 1] - g) +
                             std::abs(palette[i * 3 + 2] - b);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

std::string colourPng(const NVBitmap& bitmap) {
    Palette256 palette;
    WuQuantize(bitmap, 256, palette);
    // Colours that share their top five bits per channel take the entry found for the first.
    std::vector<std::uint16_t> chosen(32768, NoEntry);
    const int width = bitmap.width();
    // Each row takes width + 1 bytes: the filter byte, then one palette index per pixel.
    std::string rows(std::size_t(width + 1) * std::size_t(bitmap.height()), '\0');
    char* out = rows.data();
    for (int y = 0; y < bitmap.height(); ++y) {
        *out++ = 0;
        const unsigned char* p = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Pixels are read as blue, green, red, pad; the key packs their top five bits into 15
            // bits, blue highest. Blue 8, green 100, red 200 and blue 15, green 103, red 207 share
            // a key, so the second reuses the entry found for the first.
            const int key = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
            if (chosen[key] == NoEntry) {
                chosen[key] = static_cast<std::uint16_t>(nearestEntry(palette, p[2], p[1], p[0]));
            }
            *out++ = static_cast<char>(chosen[key]);
        }
    }
    return pngText(width, bitmap.height(),
                   std::string(reinterpret_cast<const char*>(palette.data()), palette.size()),
                   rows);
}

// Maps each 8-bit grey value to the index of the closest GreyLevels entry, with ties going to the
// lower index.
std::array<std::uint8_t, 256> greyLevelOfValue() {
    std::array<std::uint8_t, 256> level{};
    for (int v = 0; v < 256; ++v) {
        int best = 0;
        for (int i = 1; i < 16; ++i) {
            if (std::abs(GreyLevels[i] - v) < std::abs(GreyLevels[best] - v)) {
                best = i;
            }
        }
        level[v] = static_cast<std::uint8_t>(best);
    }
    return level;
}

// Greys the bitmap in place and writes it with 4 bits per pixel.
std::string greyPng(NVBitmap& bitmap) {
    // Built on the first call and reused afterwards.
    static const std::array<std::uint8_t, 256> level = greyLevelOfValue();
    const int width = bitmap.width();
    // Two 4-bit pixels share a byte after the filter byte: a width of 5 gives 1 + 3 = 4 bytes per
    // row.
    const std::size_t rowBytes = 1 + (std::size_t(width) + 1) / 2;
    std::string rows(rowBytes * std::size_t(bitmap.height()), '\0');
    for (int y = 0; y < bitmap.height(); ++y) {
        unsigned char* p = bitmap.scanLine(y);
        auto* row = reinterpret_cast<unsigned char*>(rows.data()) + rowBytes * std::size_t(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // The weights 77 + 151 + 28 add up to 256, so the shift keeps the result within 0 to
            // 255.
            const auto grey = static_cast<unsigned char>((77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8);
            p[0] = p[1] = p[2] = grey;
            // Even columns fill the high nibble and odd ones the low nibble. OR-ing is enough
            // because the rows string starts zeroed.
            row[1 + x / 2] |= (x % 2 == 0) ? level[grey] << 4 : level[grey];
        }
    }
    std::string palette;
    for (const std::uint8_t g : GreyLevels) {
        palette.append(3, static_cast<char>(g));
    }
    return pngText(width, bitmap.height(), palette, rows);
}

// Sizes in bytes that the colour PNG may reach before grey is tried. Any mode other than 2 to 5
// gives 0, which means no limit.
std::size_t greyThreshold(std::uint8_t mode) {
    switch (mode) {
    case 2:
        return 51200;
    case 3:
        return 102400;
    case 4:
        return 204800;
    case 5:
        return 307200;
    default:
        return 0;
    }
}

} // namespace

// Mode 1 goes straight to grey. Otherwise the colour text is kept when it is nonempty and within
// the limit. If it is not, grey wins when it is nonempty and either smaller or the colour text
// failed; if grey does not win, the colour text is returned, even when it is empty. Whenever
// greyPng runs, this bitmap is left grey.
std::string NVBitmap::asPngText(std::uint8_t mode) {
    std::string colour;
    if (mode != 1) {
        colour = colourPng(*this);
        const std::size_t threshold = greyThreshold(mode);
        if (!colour.empty() && (threshold == 0 || colour.size() <= threshold)) {
            return colour;
        }
    }
    std::string grey = greyPng(*this);
    if (!grey.empty() && (colour.empty() || grey.size() < colour.size())) {
        return grey;
    }
    return colour;
}
