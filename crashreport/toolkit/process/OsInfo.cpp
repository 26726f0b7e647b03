/*
 * Builds the operating-system record of a report and supplies tick and version-text helpers. On
 * Linux GetOsVersionRecord computes one record from uname and the os-release file on first use.
 * OsRecordOfWindows maps reported Windows version numbers to an index into kOsNames and composes a
 * description from that name and feature flags. The tick functions count milliseconds of the
 * steady clock modulo 2^32, and TicksSince subtracts in the same modulus.
 */
#include "crashreport/toolkit/process/OsInfo.h"

#include "crashreport/toolkit/text/NumberText.h"

#include <chrono>
#include <fstream>
#include <sys/utsname.h>

namespace {

// Indexed by the values the two enumeration functions below return; OsName guards the range.
constexpr const char* kOsNames[17] = {
    "None",          "Windows 95",   "Windows 95 OSR-2", "Windows 98",
    "Windows 98 SE", "Windows ME",   "Windows 9x New",   "Windows NT 3",
    "Windows NT 4",  "Windows 2000", "Windows XP",       "Windows 2003",
    "Windows Vista", "Windows 2008", "Windows 7",        "Windows 2008 R2",
    "Windows NT New"};

// `build` is the 9x build number: the low 16 bits of what the system reports, the high ones
// repeating the version.
std::uint8_t win9xEnumeration(const TWindowsVersion& v, std::uint32_t build) {
    if (v.major < 4) {
        return 0;
    }
    if (v.major > 4) {
        return 6;
    }
    // Version 4.0 with build up to 1000 gives 1, above it 2; version 4.10 splits at builds 2001
    // and 2700, so build 2222 gives 4, "Windows 98 SE".
    if (v.minor < 10) {
        return build <= 1000 ? 1 : 2;
    }
    if (v.minor == 10) {
        return build < 2001 ? 3 : build <= 2700 ? 4 : 5;
    }
    return v.minor <= 90 ? 5 : 6;
}

std::uint8_t ntEnumeration(const TWindowsVersion& v) {
    const bool workstation = v.productType == 1;
    switch (v.major) {
    case 0:
    case 1:
    case 2:
    case 3:
        return 7;
    case 4:
        return 8;
    case 5:
        // 5.0 gives 9; 5.1, and 5.2 on a workstation, give 10; 5.2 otherwise gives 11.
        return v.minor == 0 ? 9 : v.minor == 1 || workstation ? 10 : 11;
    case 6:
        // 6.0 and 6.1 split on product type; later 6.x versions and any higher major give 16.
        if (v.minor == 0)
            return workstation ? 12 : 13;
        if (v.minor == 1)
            return workstation ? 14 : 15;
        return 16;
    default:
        return 16;
    }
}

// The "PRETTY_NAME" of the distribution, without its quotes.
std::string distributionName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("PRETTY_NAME=")) {
                // 12 is the length of "PRETTY_NAME="; the first such line of the first readable
                // file wins, and quotes are removed only when both ends match.
                std::string value = line.substr(12);
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front()) {
                    value = value.substr(1, value.size() - 2);
                }
                return value;
            }
        }
    }
    return "Linux";
}

TOS computeLinuxRecord() {
    TOS os;
    utsname names{};
    if (::uname(&names) == 0) {
        os.servicePack = names.release;
        os.x64 = std::string(names.machine) == "x86_64";
        unsigned numbers[3] = {};
        const char* p = names.release;
        // Reads up to three dot-separated numbers and stops at the first other character:
        // "6.5.0-14" gives 6, 5, 0, and "5.15" leaves the build at 0.
        for (unsigned& n : numbers) {
            while (*p >= '0' && *p <= '9') {
                n = n * 10 + static_cast<unsigned>(*p++ - '0');
            }
            if (*p != '.') {
                break;
            }
            ++p;
        }
        os.majorVersion = numbers[0];
        os.minorVersion = numbers[1];
        os.buildNumber = numbers[2];
    }
    os.description = distributionName();
    // For example "<name> x64 6.5.0-14"; when uname fails only the distribution name remains.
    if (os.x64) {
        os.description += " x64";
    }
    if (!os.servicePack.empty()) {
        os.description += " " + os.servicePack;
    }
    return os;
}

} // namespace

const char* OsName(std::uint8_t osEnum) {
    return osEnum < 17 ? kOsNames[osEnum] : kOsNames[0];
}

TOS OsRecordOfWindows(const TWindowsVersion& v) {
    TOS os;
    os.majorVersion = v.major;
    os.minorVersion = v.minor;
    // On 9x the high bits repeat the version: 0x040A08AE keeps 0x08AE, build 2222.
    os.buildNumber = v.is9x ? v.build & 0xFFFF : v.build;
    os.servicePack = v.servicePack;
    os.is9x = v.is9x;
    os.isNT = v.isNT;
    if (v.is9x) {
        os.win9xEnum = os.osEnum = win9xEnumeration(v, os.buildNumber);
    } else if (v.isNT) {
        os.ntEnum = os.osEnum = ntEnumeration(v);
        if (v.haveServicePackMajor) {
            os.servicePackNumber = v.servicePackMajor;
        } else if (v.servicePack.size() >= 14) {
            // The words in front of the number take the first 13 characters.
            os.servicePackNumber = static_cast<std::uint32_t>(ParseNumberChars(
                false, v.servicePack.c_str() + 13, static_cast<int>(v.servicePack.size() - 13)));
        }
        // x64 is taken only on NT, so a 9x record never shows " x64".
        os.x64 = v.x64;
    }
    os.description = OsName(os.osEnum);
    if (v.isNT) {
        if (v.serverR2)
            os.description += " R2";
        if (v.tabletPC)
            os.description += " Tablet PC";
        if (v.starter)
            os.description += " Starter";
        // Media Center is added only below index 12, the names before "Windows Vista".
        if (v.mediaCenter && os.osEnum < 12)
            os.description += " Media Center";
        if (os.x64)
            os.description += " x64";
        if (!v.servicePack.empty())
            os.description += " " + v.servicePack;
    }
    return os;
}

TOS GetOsVersionRecord() {
    // A static local is initialized once, even under concurrent first calls; each call returns a
    // copy.
    static const TOS record = computeLinuxRecord();
    return record;
}

std::string FileVersionToText(std::uint64_t version) {
    return std::to_string((version >> 48) & 0xFFFF) + "." +
           std::to_string((version >> 32) & 0xFFFF) + "." +
           std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string(version & 0xFFFF);
}

std::uint32_t TickCount32() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The millisecond count is truncated to 32 bits, so the tick wraps about every 49.7 days; the
    // steady clock's epoch is unspecified, so only differences between ticks mean anything.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now) {
    // Start 0xFFFFFFF0 and now 0x10 give 0x20, 32 ms across the wrap.
    return now - start; // unsigned arithmetic wraps modulo 2^32
}

std::uint32_t TicksSince(std::uint32_t start) {
    return TicksSince(start, TickCount32());
}
