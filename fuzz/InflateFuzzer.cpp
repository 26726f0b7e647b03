// The inflate routines on any bytes: raw deflate into a bounded buffer, and the compressed
// string container. What comes out of a container goes back into one and out again the same.
#include "FuzzCheck.h"
#include "StringContainer.h"
#include "crashreport/toolkit/files/QelZip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> out(64 * 1024);
    UncompressBuffer(data, out.data(), size, out.size());

    const std::string text = UncompressString(bytesOf(data, size));
    if (!text.empty()) {
        fuzzCheck(UncompressString(stringContainer(text)) == text, "container round trip");
    }
    return 0;
}
