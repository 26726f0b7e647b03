#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NVBitmap;
// Bitmaps are shared between the screenshot, the report and the assistant's image item.
using INVBitmap = std::shared_ptr<NVBitmap>;

// The crash reporter's 32-bit picture: 4 bytes per pixel in the order blue, green, red and a
// fourth byte that nothing here reads. Rows are held top-down and contiguous (X11 images come
// that way); the BMP text still stores them bottom-up as the format wants.
class NVBitmap {
public:
    // Nothing for a size below 1 or one whose pixels would not fit in 32-bit sizes.
    static INVBitmap create(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t imageSize() const { return static_cast<std::uint32_t>(pixels_.size()); }
    unsigned char* scanLine(int y) { return pixels_.data() + rowOffset(y); }
    const unsigned char* scanLine(int y) const { return pixels_.data() + rowOffset(y); }
    // 0x00RRGGBB of one pixel, and setting one; for tests and small drawings.
    std::uint32_t rgb(int x, int y) const;
    void setRgb(int x, int y, std::uint32_t rgb);
    void fill(std::uint32_t rgb);

    std::string asBmpText() const;
    // Mode 1: 16 grey levels only; any other mode: up to 256 colours, and for modes 2 to 5 the
    // grey picture is taken instead when the colour one is over the mode's size and the grey
    // one is smaller. The grey path turns this bitmap itself grey. Empty when nothing could be
    // made.
    std::string asPngText(std::uint8_t mode);
    // A new file (an existing one of the name is replaced, a link is never followed), readable
    // by its owner only. A failed or short write removes the file.
    bool saveBmp(const std::string& fileName) const;
    bool savePng(const std::string& fileName, std::uint8_t mode);
    // Fitted into width × height keeping the aspect ratio, resampled with a cubic filter.
    INVBitmap scaledCopy(int width, int height) const;

private:
    NVBitmap(int width, int height);
    std::size_t rowOffset(int y) const { return std::size_t(y) * std::size_t(width_) * 4; }

    int width_;
    int height_;
    std::vector<unsigned char> pixels_;
};

// Writes the bytes to a fresh file as saveBmp and savePng do.
bool WriteNewFile(const std::string& fileName, const std::string& bytes);
