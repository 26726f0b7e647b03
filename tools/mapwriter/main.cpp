// Writes the debug map of a linked program: its linker-map text and its map container.
#include "MapWriter.h"
#include "crashreport/toolkit/maps/ElfDebugMap.h"
#include "crashreport/toolkit/maps/MapFile.h"

#include <cstdio>
#include <fstream>

namespace {

bool writeFile(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush result also reports a failed open, since writing to an unopened stream fails.
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM MAP_TEXT MAP_CONTAINER\n", argv[0]);
        return 2;
    }
    TMapFile map;
    if (!ReadElfDebugMap(map, argv[1])) {
        // When no function symbols are found, the program exits with 1 before any output is
        // written.
        std::fprintf(stderr, "%s: no function symbols in %s\n", argv[0], argv[1]);
        return 1;
    }
    // Called before either output is built from the map.
    map.finishLoading();
    const std::uint64_t id = ElfFileBuildId(argv[1]);
    // Version 3, with the build id's high 32 bits as id1, its low 32 bits as id2, and flags of 0.
    const std::string container =
        WrapMapContainer(EncodeMapTables(map), 3, static_cast<std::uint32_t>(id >> 32),
                         static_cast<std::uint32_t>(id), 0);
    // The text map is written first; if that fails, the container is not attempted.
    if (!writeFile(argv[2], WriteMapText(map)) || !writeFile(argv[3], container)) {
        std::fprintf(stderr, "%s: cannot write the map files\n", argv[0]);
        return 1;
    }
    return 0;
}
