// The PNG import on any bytes; a picture it accepts is written and read back with the same
// pixels (alpha 0 stays transparent, any other alpha is written opaque).
#include "FuzzCheck.h"
#include "engine/Gr32Png2.h"

#include <QByteArray>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bitmap32 picture;
    bool alphaUsed = false;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!loadPngBytesToBitmap32(picture, bytes, alphaUsed)) {
        return 0;
    }
    QByteArray written;
    try {
        written = encodeBitmapPng(picture);
    } catch (const std::runtime_error&) {
        return 0; // every colour taken: no key colour is free
    }
    Bitmap32 back;
    fuzzCheck(loadPngBytesToBitmap32(back, written, alphaUsed), "a written picture reads");
    fuzzCheck(back.sameSize(picture), "size");
    for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
        const TColor32 p = picture.bits()[i];
        const TColor32 q = back.bits()[i];
        fuzzCheck(alphaOf(p) == 0 ? alphaOf(q) == 0 : q == (p | 0xFF000000), "pixels");
    }
    return 0;
}
