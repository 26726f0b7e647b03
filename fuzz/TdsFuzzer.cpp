// The TD32 reader on any bytes, with one code section and with two, and the PE debug
// directory lookup on the same bytes.
#include "FuzzCheck.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/maps/TdsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = bytesOf(data, size);
    for (const TTdsSegments segments : {TTdsSegments{2, 0}, TTdsSegments{3, 0x1000}}) {
        TMapFile map;
        map.setCodeBounds(0x401000, 0x404000);
        map.setDataBounds(0x404000, 0x404200);
        ReadTd32Data(map, input, segments);
    }
    const std::string_view td32 = PeImageTd32Data(input);
    fuzzCheck(td32.empty() || (td32.data() >= input.data() &&
                               td32.data() + td32.size() <= input.data() + input.size()),
              "TD32 data lies inside the image");
    return 0;
}
