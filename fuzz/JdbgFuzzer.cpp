// The ".jdbg" reader on any bytes: a map of its own bounds and one without, and the name
// decoder on the same bytes.
#include "FuzzCheck.h"
#include "crashreport/toolkit/maps/JdbgReader.h"
#include "crashreport/toolkit/maps/MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = bytesOf(data, size);
    for (const std::uintptr_t codeStart : {std::uintptr_t{0}, std::uintptr_t{0x401000}}) {
        TMapFile map;
        map.setCodeBounds(codeStart, codeStart ? codeStart + 0x3000 : 0);
        if (ReadJdbgMap(map, input)) {
            map.finishLoading();
        }
    }
    if (const auto name = DecodeJdbgName(input)) {
        fuzzCheck(name->size() <= 255, "names are at most 255 characters");
    }
    return 0;
}
