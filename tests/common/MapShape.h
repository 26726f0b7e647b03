#pragma once

#include "crashreport/toolkit/maps/MapFile.h"

#include <sstream>
#include <string>

// A map with code at 0x401000..0x404000 and data up to 0x404200, as a reader fills it.
inline TMapFile boundedMap() {
    TMapFile map;
    map.setCodeBounds(0x401000, 0x404000);
    map.setDataBounds(0x404000, 0x404200);
    return map;
}

// Every record of a map, one a line: "C unit@start+length", "c public@address", "line@address",
// then the entry point.
inline std::string shape(const TMapFile& map) {
    std::ostringstream out;
    out << std::hex;
    for (const TMfSegment& s : map.segments()) {
        out << (s.code ? "C " : "D ") << s.name << "@" << s.start << "+" << s.length << "\n";
    }
    for (const TMfPublic& p : map.publics()) {
        out << (p.code ? "c " : "d ") << p.name << "@" << p.address << "\n";
    }
    for (const TMfLine& l : map.lines()) {
        out << std::dec << l.line << std::hex << "@" << l.address << "\n";
    }
    out << "entry@" << map.entryPoint() << "\n";
    return out.str();
}
