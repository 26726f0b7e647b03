/*
 * Implements NVBitmap: creation within size limits, pixel access, BMP output, writing to a fresh
 * file, and resampling. create bounds the pixel bytes so that asBmpText can store the file size in
 * 32 bits. asBmpText writes a 54-byte header and flips the top-down rows into bottom-up order.
 * scaledCopy first fits the requested size to the aspect ratio, then filters in two passes with
 * 16.16 fixed-point weights from contributions(): horizontally into a column buffer, then
 * vertically into the result, touching only the three colour bytes of each pixel.
 */
#include "crashreport/toolkit/pictures/NVBitmap.h"

#include "crashreport/toolkit/files/ByteOrder.h"
#include "fdio/FdTransfer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <new>
#include <unistd.h>

namespace {

constexpr std::uint32_t BmpHeaderSize = 54;

void storeLittle16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// The 40-byte info header of a bottom-up 32-bit picture without compression.
void storeInfoHeader(unsigned char* p, int width, int height, std::uint32_t imageSize) {
    // Fields left unset stay 0, among them the compression, which matches the reader's
    // uncompressed value.
    std::fill(p, p + 40, 0);
    storeLittle32(p, 40);
    storeLittle32(p + 4, static_cast<std::uint32_t>(width));
    // A positive height marks the rows as bottom-up, the order asBmpText writes them in.
    storeLittle32(p + 8, static_cast<std::uint32_t>(height));
    storeLittle16(p + 12, 1);
    storeLittle16(p + 14, 32);
    storeLittle32(p + 20, imageSize);
}

// Mitchell-Netravali cubic with B = C = 1/3.
double mitchell(double x) {
    x = std::fabs(x);
    if (x < 1) {
        // The two pieces meet at x = 1 with value 1/18; the value at 0 is 8/9, and from 2 on it is
        // 0.
        return 7.0 / 6.0 * x * x * x - 2 * x * x + 8.0 / 9.0;
    }
    if (x < 2) {
        return -7.0 / 18.0 * x * x * x + 2 * x * x - 10.0 / 3.0 * x + 16.0 / 9.0;
    }
    return 0;
}

struct Contribution {
    int source;
    int weight;
};
using Contributions = std::vector<std::vector<Contribution>>;

int mirrored(int j, int size) {
    if (j < 0) {
        // Reflects about the edge pixel: with size 10, -1 maps to 1, 10 to 9 and 11 to 8.
        j = -j;
    }
    if (j >= size) {
        j = 2 * size - j - 1;
    }
    // A picture narrower than the filter would mirror past its other edge.
    return std::clamp(j, 0, size - 1);
}

Contributions contributions(int oldSize, int newSize) {
    Contributions list(newSize);
    const double scale = double(newSize) / double(oldSize);
    const bool enlarging = scale >= 1;
    // When shrinking, the filter is stretched by 1/scale and its weights multiplied by scale, so
    // they still sum to about 1: from 100 to 50 pixels, reach is 4, output 10 centres on source 20
    // and takes sources 16 to 24, and source 20 gets 8/9 × 0.5, stored as 29127.
    const double reach = enlarging ? 2.0 : 2.0 / scale;
    for (int i = 0; i < newSize; ++i) {
        const double centre = i / scale;
        const int left = static_cast<int>(std::ceil(centre - reach));
        const int right = static_cast<int>(std::floor(centre + reach));
        for (int j = left; j <= right; ++j) {
            const double weight =
                enlarging ? mitchell(centre - j) : mitchell((centre - j) * scale) * scale;
            list[i].push_back(
                {mirrored(j, oldSize), static_cast<int>(std::nearbyint(weight * 65536))});
        }
    }
    return list;
}

unsigned char clampedChannel(std::int64_t sum) {
    if (sum < 0) {
        return 0;
    }
    // Negative lobes can push sums below 0 or above 255.0 in 16.16, so both ends are clamped
    // before the shift.
    if (sum > 0xFF0000) {
        return 255;
    }
    return static_cast<unsigned char>(sum >> 16);
}

// One output pixel's three colour bytes from weighted source pixels `stride` bytes apart.
void filterPixel(const unsigned char* source, std::size_t stride,
                 const std::vector<Contribution>& weights, unsigned char* out) {
    std::int64_t sums[3] = {0, 0, 0};
    for (const Contribution& c : weights) {
        const unsigned char* p = source + std::size_t(c.source) * stride;
        for (int k = 0; k < 3; ++k) {
            sums[k] += std::int64_t(p[k]) * c.weight;
        }
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = clampedChannel(sums[k]);
    }
}

} // namespace

NVBitmap::NVBitmap(int width, int height)
    : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height) * 4) {}

INVBitmap NVBitmap::create(int width, int height) {
    // Keeps pixel bytes plus the 54-byte header within 32 bits, because asBmpText stores the file
    // size there; 32768 × 32768 pixels need 4 GiB and are refused.
    if (width < 1 || height < 1 ||
        std::uint64_t(width) * std::uint64_t(height) * 4 >
            std::numeric_limits<std::uint32_t>::max() - BmpHeaderSize) {
        return nullptr;
    }
    try {
        return INVBitmap(new NVBitmap(width, height));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::uint32_t NVBitmap::rgb(int x, int y) const {
    const unsigned char* p = scanLine(y) + std::size_t(x) * 4;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

void NVBitmap::setRgb(int x, int y, std::uint32_t rgb) {
    unsigned char* p = scanLine(y) + std::size_t(x) * 4;
    p[0] = static_cast<unsigned char>(rgb);
    p[1] = static_cast<unsigned char>(rgb >> 8);
    p[2] = static_cast<unsigned char>(rgb >> 16);
}

void NVBitmap::fill(std::uint32_t rgb) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            setRgb(x, y, rgb);
        }
    }
}

std::string NVBitmap::asBmpText() const {
    const std::uint32_t size = imageSize();
    std::string text(BmpHeaderSize + size, '\0');
    auto* p = reinterpret_cast<unsigned char*>(text.data());
    // Stored little-endian, this writes the letters B then M that the reader checks for.
    storeLittle16(p, 0x4D42);
    storeLittle32(p + 2, size + BmpHeaderSize);
    storeLittle32(p + 10, BmpHeaderSize);
    storeInfoHeader(p + 14, width_, height_, size);
    const std::size_t rowBytes = std::size_t(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        // Output row y takes bitmap row height - 1 - y, so the bottom row is written first.
        std::copy_n(scanLine(height_ - 1 - y), rowBytes, p + BmpHeaderSize + y * rowBytes);
    }
    return text;
}

bool WriteNewFile(const std::string& fileName, const std::string& bytes) {
    // Replacing removes a name only, never what a link points to; the new file is created
    // exclusively, so nobody can slip a link in between.
    if (unlink(fileName.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    const int fd =
        open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    // The close result is checked too, so an error reported only at close still removes the file.
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(fileName.c_str());
        return false;
    }
    return true;
}

bool NVBitmap::saveBmp(const std::string& fileName) const {
    return WriteNewFile(fileName, asBmpText());
}

bool NVBitmap::savePng(const std::string& fileName, std::uint8_t mode) {
    const std::string text = asPngText(mode);
    // An empty encoding returns false before any existing file of that name is touched.
    return !text.empty() && WriteNewFile(fileName, text);
}

INVBitmap NVBitmap::scaledCopy(int width, int height) const {
    if (width < 1 || height < 1) {
        return nullptr;
    }
    // hFit is the height matching the source ratio at the requested width, and wFit the width
    // matching it at the requested height.
    const std::int64_t hFit = std::int64_t(height_) * width / width_;
    const std::int64_t wFit = std::int64_t(width_) * height / height_;
    if (height < hFit || width < wFit) {
        // Compares the two shrink ratios in 16.16 and keeps the more limiting side: 800×600 into
        // 400×400 gives 131072 against 98304, so height becomes 300 and the copy is 400×300.
        if (std::int64_t(width_) * 65536 / width > std::int64_t(height_) * 65536 / height) {
            height = static_cast<int>(std::max<std::int64_t>(hFit, 1));
        } else {
            width = static_cast<int>(std::max<std::int64_t>(wFit, 1));
        }
    }
    INVBitmap result = create(width, height);
    if (!result) {
        return nullptr;
    }
    const Contributions across = contributions(width_, width);
    const Contributions down = contributions(height_, height);
    // One horizontally filtered source column, a 4-byte pixel per source row, reused for each
    // output column.
    std::vector<unsigned char> column(std::size_t(height_) * 4);
    const std::size_t targetStride = std::size_t(width) * 4;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height_; ++y) {
            filterPixel(scanLine(y), 4, across[x], column.data() + std::size_t(y) * 4);
        }
        // The result's rows are contiguous, so stepping targetStride from row 0 walks down column
        // x.
        unsigned char* target = result->scanLine(0) + std::size_t(x) * 4;
        for (int y = 0; y < height; ++y) {
            filterPixel(column.data(), 4, down[y], target + std::size_t(y) * targetStride);
        }
    }
    return result;
}
