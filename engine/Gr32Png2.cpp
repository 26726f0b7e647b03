#include "engine/Gr32Png2.h"

#include "engine/ColorMath.h"
#include "engine/SafeFile.h"

#include <QFile>
#include <algorithm>
#include <csetjmp>
#include <png.h>
#include <random>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace {

// libpng inflates all the compressed data that follows the last row, so a small hostile file can
// keep it busy for a long time. Once the last row is due, only what deflate can need for that
// row at worst may still be read, with this allowance for the end of the stream. Only IDAT
// payload counts against it: chunk framing, however finely a legal file splits its data, does
// not feed the inflater.
constexpr std::size_t compressedAllowance = 64 * 1024;

// Where the chunk that a read has reached keeps its data, walked in step with libpng's reads.
struct ChunkCursor {
    std::size_t nextChunk = 8; // the signature comes first
    std::size_t dataStart = 0;
    std::size_t dataEnd = 0;
    bool idat = false;
};

struct MemoryInput {
    const png_byte* data;
    std::size_t size;
    std::size_t offset;
    ChunkCursor chunk{};
    bool lastRowDue = false;
    std::size_t payloadLeft = 0; // IDAT bytes the last row may still read
};

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Steps the cursor into the chunk at nextChunk; false where no whole header is left.
bool enterNextChunk(const MemoryInput& input, ChunkCursor& chunk) {
    if (input.size - chunk.nextChunk < 8) {
        return false;
    }
    const png_byte* header = input.data + chunk.nextChunk;
    chunk.dataStart = chunk.nextChunk + 8;
    chunk.dataEnd =
        chunk.dataStart + std::min<std::size_t>(bigEndian32(header), input.size - chunk.dataStart);
    chunk.idat = std::equal(header + 4, header + 8, "IDAT");
    chunk.nextChunk = std::min(chunk.dataEnd + 4, input.size);
    return true;
}

// The IDAT data bytes in [from, to); reads come in file order, so the cursor only moves on.
std::size_t idatPayloadIn(MemoryInput& input, std::size_t from, std::size_t to) {
    ChunkCursor& chunk = input.chunk;
    std::size_t payload = 0;
    while (from < to) {
        if (from >= chunk.nextChunk && !enterNextChunk(input, chunk)) {
            break;
        }
        if (chunk.idat) {
            const std::size_t start = std::max(from, chunk.dataStart);
            const std::size_t end = std::min(to, chunk.dataEnd);
            payload += end > start ? end - start : 0;
        }
        from = std::min(to, chunk.nextChunk);
    }
    return payload;
}

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (count > input->size - input->offset) {
        png_error(png, "truncated PNG");
    }
    const std::size_t payload = idatPayloadIn(*input, input->offset, input->offset + count);
    if (input->lastRowDue) {
        if (payload > input->payloadLeft) {
            png_error(png, "compressed data goes on after the picture");
        }
        input->payloadLeft -= payload;
    }
    std::copy_n(input->data + input->offset, count, out);
    input->offset += count;
}

void ignoreWarning(png_structp, png_const_charp) {}

// Errors end up as a false or thrown result, so libpng need not print them.
[[noreturn]] void leaveSilently(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int passes = 1;
    bool alphaUsed = false;
};

// Reads the header and sets the conversions to 8-bit B, G, R, A. Only plain data lives in the
// frames that png_error may jump over.
bool readHeader(png_structp png, png_infop info, Header* header) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_user_limits(png, maxPngSide, maxPngSide);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header->alphaUsed = hasTrns || (colorType & PNG_COLOR_MASK_ALPHA) != 0;

    png_set_expand(png);
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    if (!header->alphaUsed) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    header->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == header->width * 4;
}

// The most compressed bytes that one row of the file can take: 8 bytes a pixel (16-bit RGBA)
// and its filter byte, each at most a 15-bit code, plus the allowance for the stream's end.
std::size_t lastRowBound(const Header* header) {
    return 2 * (std::size_t(header->width) * 8 + 1) + compressedAllowance;
}

// Reads row by row, as png_read_image does, to bound what the last row may read.
bool readPixels(png_structp png, const Header* header, png_bytepp rows, MemoryInput* input) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    for (int pass = 0; pass < header->passes; ++pass) {
        for (png_uint_32 y = 0; y < header->height; ++y) {
            if (pass + 1 == header->passes && y + 1 == header->height) {
                input->lastRowDue = true;
                input->payloadLeft = lastRowBound(header);
            }
            png_read_row(png, rows[y], nullptr);
        }
    }
    return true;
}

void appendToByteArray(png_structp png, png_bytep data, png_size_t count) {
    auto* output = static_cast<QByteArray*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        output->append(reinterpret_cast<const char*>(data), qsizetype(count));
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended) {
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

struct KeyedImage {
    const Bitmap32* bitmap;
    TColor key;
    png_bytep row; // width × 3 bytes
};

// One row as R, G, B: pixels of alpha 0 in the key colour, all others with their own RGB.
void fillRgbRow(const KeyedImage& image, int y) {
    const TColor32 keyPixel = toColor32(image.key);
    const TColor32* source = image.bitmap->scanLine(y);
    png_bytep out = image.row;
    for (int x = 0; x < image.bitmap->width(); ++x) {
        const TColor32 pixel = alphaOf(source[x]) == 0 ? keyPixel : source[x];
        *out++ = png_byte(pixel >> 16);
        *out++ = png_byte(pixel >> 8);
        *out++ = png_byte(pixel);
    }
}

bool writeKeyedImage(png_structp png, png_infop info, const KeyedImage* image) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, png_uint_32(image->bitmap->width()),
                 png_uint_32(image->bitmap->height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 key{};
    key.red = redOf(image->key);
    key.green = greenOf(image->key);
    key.blue = blueOf(image->key);
    png_set_tRNS(png, info, nullptr, 0, &key);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < image->bitmap->height(); ++y) {
        fillRgbRow(*image, y);
        png_write_row(png, image->row);
    }
    png_write_end(png, info);
    return true;
}

std::mt19937& keyColorGenerator() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

} // namespace

bool loadPngBytesToBitmap32(Bitmap32& bitmap, const QByteArray& bytes, bool& alphaUsed) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, leaveSilently, ignoreWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    MemoryInput input{reinterpret_cast<const png_byte*>(bytes.constData()),
                      std::size_t(bytes.size()), 0};
    Header header;
    bool ok = info != nullptr;
    if (ok) {
        png_set_read_fn(png, &input, readFromMemory);
        ok = readHeader(png, info, &header) && header.width > 0 && header.height > 0;
    }
    Bitmap32 decoded;
    if (ok) {
        decoded.setSize(int(header.width), int(header.height));
        std::vector<png_bytep> rows(header.height);
        for (png_uint_32 y = 0; y < header.height; ++y) {
            rows[y] = reinterpret_cast<png_bytep>(decoded.scanLine(int(y)));
        }
        ok = readPixels(png, &header, rows.data(), &input);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (ok) {
        bitmap = std::move(decoded);
        alphaUsed = header.alphaUsed;
    }
    return ok;
}

bool loadPngFileToBitmap32(Bitmap32& bitmap, const std::string& path, bool& alphaUsed) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return loadPngBytesToBitmap32(bitmap, file.readAll(), alphaUsed);
}

bool loadSampleResource(const std::string& name, Bitmap32& bitmap) {
    bool alphaUsed = false;
    return loadPngFileToBitmap32(bitmap, ":/samples/" + name + ".png", alphaUsed);
}

QByteArray encodeBitmapPng(const Bitmap32& bitmap) {
    if (bitmap.isEmpty()) {
        throw std::runtime_error("cannot write an empty picture as PNG");
    }
    const TColor key = randomKeyColor(bitmap);
    std::vector<png_byte> row(std::size_t(bitmap.width()) * 3);
    QByteArray bytes;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, leaveSilently, ignoreWarning);
    if (!png) {
        throw std::runtime_error("cannot start the PNG encoder");
    }
    png_infop info = png_create_info_struct(png);
    const KeyedImage image{&bitmap, key, row.data()};
    bool ok = info != nullptr;
    if (ok) {
        png_set_write_fn(png, &bytes, appendToByteArray, flushNothing);
        ok = writeKeyedImage(png, info, &image);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) {
        throw std::runtime_error("PNG encoding failed");
    }
    return bytes;
}

void saveBitmapPng(const Bitmap32& bitmap, const std::string& path) {
    writeFileReplacing(path, encodeBitmapPng(bitmap));
}

TColor randomKeyColor(const Bitmap32& image, std::initializer_list<TColor> alsoExcluded) {
    ColorSet taken = usedColors(image);
    for (const TColor c : alsoExcluded) {
        taken.add(c);
    }
    if (taken.full()) {
        throw std::runtime_error("the picture uses every colour; no key colour is free");
    }
    std::uniform_int_distribution<TColor> draw(0, 0xFFFFFF);
    TColor key;
    do {
        key = draw(keyColorGenerator());
    } while (taken.contains(key));
    return key;
}

bool readPngSize(const std::string& path, std::uint32_t& width, std::uint32_t& height) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Signature, then the IHDR chunk: length 13, type, 13 bytes of data, CRC.
    constexpr int headerBytes = 8 + 4 + 4 + 13 + 4;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.read(headerBytes);
    if (bytes.size() != headerBytes) {
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const bool soundHeader = std::equal(signature, signature + 8, p) && bigEndian32(p + 8) == 13 &&
                             std::equal(p + 12, p + 16, "IHDR") &&
                             crc32(0, p + 12, 17) == bigEndian32(p + 29);
    const std::uint32_t w = bigEndian32(p + 16);
    const std::uint32_t h = bigEndian32(p + 20);
    if (!soundHeader || w == 0 || h == 0 || w > PNG_UINT_31_MAX || h > PNG_UINT_31_MAX) {
        return false;
    }
    width = w;
    height = h;
    return true;
}
