/*
 * Brings a PNG into an existing bitmap of the same size, and turns cells of the sheet into a
 * looping GIF animation. Export parses each "#column.row@milliseconds" entry into a frame
 * rectangle and delay, then composes the visible layers onto a sheet. Encoding happens in memory:
 * the frames are checked, one transparent key colour is chosen for the whole sheet, and each cell
 * is reduced to an indexed frame with its own colour table before GifEncoder writes it. The file
 * is written only once the whole GIF has been built.
 */
#include "engine/ImpExp.h"

#include "engine/ColorQuantizer.h"
#include "engine/DelimitedText.h"
#include "engine/Gr32Png2.h"
#include "engine/SafeFile.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <algorithm>
#include <charconv>
#include <gif_lib.h>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace {

constexpr int maxGifDelay = 0xFFFF; // hundredths of a second in a 16-bit field
constexpr int maxFrameColors = 255; // one index of 256 stays free for transparency

bool decodePngOfSize(const std::string& path, int width, int height, Bitmap32& decoded) {
    std::uint32_t fileWidth = 0;
    std::uint32_t fileHeight = 0;
    bool alphaUsed = false;
    // The header is read first, so a file of the wrong size is refused before it is decoded; the
    // decoded size is checked again afterwards.
    return readPngSize(path, fileWidth, fileHeight) && fileWidth == std::uint32_t(width) &&
           fileHeight == std::uint32_t(height) && loadPngFileToBitmap32(decoded, path, alphaUsed) &&
           decoded.width() == width && decoded.height() == height;
}

std::optional<std::int32_t> decimalOf(const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading '+' or spaces, and an overflowing value gives an error. Trailing
    // text such as "12ms" leaves stop short of end, so each of these is refused. A leading '-' is
    // accepted here and caught by the range checks.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

[[noreturn]] void refuseEntry(const std::string& entry, const char* why) {
    throw std::invalid_argument("Animation entry \"" + entry + "\" " + why);
}

// The frame's pixels as palette indices with the palette (0xRRGGBB) that they index.
struct IndexedFrame {
    // One index per pixel, row by row, as in the copied cell.
    std::vector<GifPixelType> pixels;
    std::vector<std::uint32_t> palette;
    // Stays NO_TRANSPARENT_COLOR when every pixel of the frame is opaque.
    int transparentIndex = NO_TRANSPARENT_COLOR;
};

// Only pixels of alpha 255 count. The result is sorted by RGB with one entry per colour, which
// indexFrame's binary search relies on.
std::vector<ColorCount> countOpaqueColors(std::span<const TColor32> pixels) {
    std::vector<std::uint32_t> opaque;
    opaque.reserve(pixels.size());
    for (const TColor32 p : pixels) {
        if (alphaOf(p) == 0xFF) {
            opaque.push_back(p & 0xFFFFFF);
        }
    }
    std::sort(opaque.begin(), opaque.end());
    std::vector<ColorCount> counts;
    for (const std::uint32_t rgb : opaque) {
        if (counts.empty() || counts.back().rgb != rgb) {
            counts.push_back({rgb, 0});
        }
        ++counts.back().pixels;
    }
    return counts;
}

IndexedFrame indexFrame(const Bitmap32& sheet, TRect source, std::uint32_t transparentRgb) {
    const Bitmap32 cell = sheet.copyRect(source);
    const std::span<const TColor32> pixels(cell.bits(), cell.pixelCount());
    const std::vector<ColorCount> colors = countOpaqueColors(pixels);
    IndexedFrame frame;
    std::vector<int> indexOfColor(colors.size());
    // Up to 255 colours are kept exactly, index i being the i-th colour in sorted order. More go
    // through reduceColors, whose indexOf is read by the same position in colors.
    if (colors.size() <= std::size_t(maxFrameColors)) {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            frame.palette.push_back(colors[i].rgb);
            indexOfColor[i] = int(i);
        }
    } else {
        ColorReduction reduced = reduceColors(colors, maxFrameColors);
        frame.palette = std::move(reduced.palette);
        indexOfColor = std::move(reduced.indexOf);
    }
    // Any alpha below 255, partial alpha included, makes a pixel transparent. The transparent
    // entry goes after the opaque ones, so it is index 255 at most and the palette never exceeds
    // 256 entries.
    const bool anyTransparent =
        std::any_of(pixels.begin(), pixels.end(), [](TColor32 p) { return alphaOf(p) != 0xFF; });
    if (anyTransparent) {
        frame.transparentIndex = int(frame.palette.size());
        frame.palette.push_back(transparentRgb);
    }
    frame.pixels.reserve(pixels.size());
    for (const TColor32 p : pixels) {
        if (alphaOf(p) != 0xFF) {
            frame.pixels.push_back(GifPixelType(frame.transparentIndex));
            continue;
        }
        // Every opaque pixel's RGB was counted, so the search always lands on an exact match.
        const auto found =
            std::lower_bound(colors.begin(), colors.end(), p & 0xFFFFFF,
                             [](const ColorCount& c, std::uint32_t rgb) { return c.rgb < rgb; });
        frame.pixels.push_back(GifPixelType(indexOfColor[std::size_t(found - colors.begin())]));
    }
    return frame;
}

// Write callback for giflib. Exceptions are kept from crossing the C library, and returning 0
// instead of length makes it report the write as failed.
int appendToByteArray(GifFileType* gif, const GifByteType* data, int length) {
    try {
        static_cast<QByteArray*>(gif->UserData)
            ->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return length;
}

// The encoder into memory; closes the file however the encoding ends.
class GifEncoder {
public:
    explicit GifEncoder(QByteArray& output) {
        int error = 0;
        gif_ = EGifOpen(&output, appendToByteArray, &error);
        if (!gif_) {
            fail(error);
        }
        // GIF89 is needed for the graphics control and application extensions written below.
        EGifSetGifVersion(gif_, true);
    }
    // Reached with gif_ set only when finish() was not, as when an exception ends encoding early;
    // close errors are ignored here.
    ~GifEncoder() {
        if (gif_) {
            EGifCloseFile(gif_, nullptr);
        }
    }
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    void putScreen(int width, int height) {
        // No global colour table: every frame carries its own local one.
        check(EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr));
    }

    void putEndlessLoop() {
        // The NETSCAPE2.0 block: 11 bytes of identifier (the terminating zero is not written),
        // then sub-block 1 with a 16-bit loop count of 0, meaning loop forever.
        static const GifByteType application[] = "NETSCAPE2.0";
        static const GifByteType loopForever[] = {1, 0, 0};
        check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
        check(EGifPutExtensionBlock(gif_, 11, application));
        check(EGifPutExtensionBlock(gif_, 3, loopForever));
        check(EGifPutExtensionTrailer(gif_));
    }

    void putFrame(IndexedFrame& frame, int width, int height, int delayHundredths) {
        GraphicsControlBlock control{};
        // Each frame's area is cleared before the next, so transparent pixels do not show the
        // frame before.
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.DelayTime = delayHundredths;
        control.TransparentColor = frame.transparentIndex;
        GifByteType controlBytes[4];
        EGifGCBToExtension(&control, controlBytes);
        check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, controlBytes));

        // Freed on every path, including when a check below throws.
        const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
            makeColorMap(frame.palette), GifFreeMapObject);
        check(EGifPutImageDesc(gif_, 0, 0, width, height, false, map.get()));
        // Written in one call, since pixels holds all width × height indices.
        check(EGifPutLine(gif_, frame.pixels.data(), int(frame.pixels.size())));
    }

    void finish() {
        int error = 0;
        const int result = EGifCloseFile(gif_, &error);
        // Cleared before the result is checked, so the destructor does not close the file again.
        gif_ = nullptr;
        if (result == GIF_ERROR) {
            fail(error);
        }
    }

private:
    // A GIF colour table has a power-of-two size of at least 2.
    ColorMapObject* makeColorMap(const std::vector<std::uint32_t>& palette) {
        // For example, 3 colours plus a transparent entry give 4, and 255 plus transparent give
        // 256. A fully transparent frame with its single entry gets 2. Unused entries stay black.
        int size = 2;
        while (size < int(palette.size())) {
            size *= 2;
        }
        std::vector<GifColorType> colors(std::size_t(size), GifColorType{0, 0, 0});
        for (std::size_t i = 0; i < palette.size(); ++i) {
            colors[i] = {GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8),
                         GifByteType(palette[i])};
        }
        ColorMapObject* map = GifMakeMapObject(size, colors.data());
        if (!map) {
            throw std::bad_alloc();
        }
        return map;
    }

    void check(int result) {
        if (result == GIF_ERROR) {
            fail(gif_->Error);
        }
    }

    [[noreturn]] static void fail(int error) {
        const char* text = GifErrorString(error);
        throw std::runtime_error(std::string("GIF encoding failed: ") + (text ? text : "unknown"));
    }

    GifFileType* gif_ = nullptr;
};

} // namespace

bool importPngSameSize(Bitmap32& bitmap, const std::string& path) {
    Bitmap32 decoded;
    if (!decodePngOfSize(path, bitmap.width(), bitmap.height(), decoded)) {
        // The bitmap is left unchanged when the file is not a PNG of its size.
        showStatusMessage(wrongPngSizeMessage, statusErrorColor);
        return false;
    }
    // Fully transparent pixels become transparentWhite whatever their colour; all others, partial
    // alpha included, are copied as decoded.
    std::transform(decoded.bits(), decoded.bits() + decoded.pixelCount(), bitmap.bits(),
                   [](TColor32 p) { return alphaOf(p) == 0 ? transparentWhite : p; });
    return true;
}

// For example, "#2.1@155" with 24 × 32 cells and lastCell at least (2, 1) gives the rectangle (48,
// 32)–(72, 64) and a delay of 15 hundredths. Milliseconds are truncated, negative delays clamp to
// 0 and large ones to 65535.
GifFrame parseAnimationEntry(const std::string& entry, TPoint cellSize, TPoint lastCell) {
    std::vector<std::string> cellAndDelay;
    splitString('@', entry, cellAndDelay);
    std::vector<std::string> columnAndRow;
    // The cell part is split only when the entry splits on '@' into two parts and the first starts
    // with '#'; otherwise columnAndRow stays empty and the entry is refused.
    if (cellAndDelay.size() == 2 && cellAndDelay[0].starts_with('#')) {
        splitString('.', cellAndDelay[0].substr(1), columnAndRow);
    }
    if (columnAndRow.size() != 2) {
        refuseEntry(entry, "is not of the form #column.row@milliseconds");
    }
    const auto column = decimalOf(columnAndRow[0]);
    const auto row = decimalOf(columnAndRow[1]);
    const auto milliseconds = decimalOf(cellAndDelay[1]);
    if (!column || !row || !milliseconds) {
        refuseEntry(entry, "holds a number that is not decimal");
    }
    if (*column < 0 || *column > lastCell.x || *row < 0 || *row > lastCell.y) {
        refuseEntry(entry, "names a cell outside the sheet");
    }
    const TPoint origin{*column * cellSize.x, *row * cellSize.y};
    return {{origin.x, origin.y, origin.x + cellSize.x, origin.y + cellSize.y},
            std::clamp(*milliseconds / 10, 0, maxGifDelay)};
}

QByteArray encodeGifAnimation(const Bitmap32& sheet, const std::vector<GifFrame>& frames) {
    if (frames.empty()) {
        throw std::invalid_argument("an animation needs at least one frame");
    }
    // Every frame must match the first frame's size, which becomes the screen size, and must lie
    // wholly inside the sheet.
    const TRect first = frames.front().source;
    for (const GifFrame& frame : frames) {
        const TRect r = frame.source;
        if (r.isEmpty() || r.width() != first.width() || r.height() != first.height() ||
            r.left < 0 || r.top < 0 || r.right > sheet.width() || r.bottom > sheet.height()) {
            throw std::invalid_argument("animation frame outside the sheet");
        }
    }
    // Chosen once, so the transparent entry has the same RGB in every frame. It differs from
    // black, from white and from every pixel of the sheet with alpha 1..255.
    const std::uint32_t transparentRgb = toColor32(randomKeyColor(sheet, {0, 0xFFFFFF})) & 0xFFFFFF;
    QByteArray bytes;
    GifEncoder gif(bytes);
    gif.putScreen(first.width(), first.height());
    gif.putEndlessLoop();
    for (const GifFrame& frame : frames) {
        IndexedFrame indexed = indexFrame(sheet, frame.source, transparentRgb);
        gif.putFrame(indexed, first.width(), first.height(), frame.delayHundredths);
    }
    // Flushes and closes; bytes is complete only after this.
    gif.finish();
    return bytes;
}

void exportGifAnimation(const std::string& path, const std::vector<std::string>& entries) {
    const Vars& v = vars();
    std::vector<GifFrame> frames;
    frames.reserve(entries.size());
    for (const std::string& entry : entries) {
        frames.push_back(parseAnimationEntry(entry, v.doc.cellSize, v.doc.lastCell));
    }
    // Starts transparent, so cells that no visible layer covers export as transparent; without a
    // project every frame is empty.
    Bitmap32 composed(v.doc.imageSize.x, v.doc.imageSize.y, transparentWhite);
    if (v.doc.project) {
        v.doc.project->drawAllVisibleLayers(composed);
    }
    // Encoding finishes in memory before this call, so an encoding error throws before the file is
    // touched.
    writeFileReplacing(path, encodeGifAnimation(composed, frames));
}
