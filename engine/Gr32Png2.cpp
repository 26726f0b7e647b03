#include "engine/Gr32Png2.h"

#include <QFile>
#include <csetjmp>
#include <png.h>
#include <vector>

namespace {

struct MemoryInput {
    const png_byte* data;
    std::size_t size;
    std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (count > input->size - input->offset) {
        png_error(png, "truncated PNG");
    }
    std::copy_n(input->data + input->offset, count, out);
    input->offset += count;
}

void ignoreWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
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
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == header->width * 4;
}

bool readPixels(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

} // namespace

bool loadPngBytesToBitmap32(Bitmap32& bitmap, const QByteArray& bytes, bool& alphaUsed) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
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
        ok = readPixels(png, info, rows.data());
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
