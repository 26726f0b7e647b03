#pragma once

#include <cstdint>
#include <string>

// The running system, as the report header shows it. On Linux the version numbers are the
// kernel's, the service-pack text is the kernel release and the description the
// distribution's name.
struct TOS {
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::string servicePack;
    bool is9x = false;
    std::uint8_t win9xEnum = 0;
    bool isNT = false;
    std::uint8_t ntEnum = 0;
    std::uint8_t osEnum = 0; // index into OsName
    bool x64 = false;
    std::uint32_t servicePackNumber = 0;
    std::string description;
};

// Computed on first use, then copied to each caller.
TOS GetOsVersionRecord();

// What the Windows version query reports, for the enumeration and description rules that
// reports of Windows systems keep using.
struct TWindowsVersion {
    bool is9x = false;
    bool isNT = false;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint8_t productType = 1; // 1 = workstation
    std::string servicePack;
    bool haveServicePackMajor = false;
    std::uint32_t servicePackMajor = 0;
    bool serverR2 = false;
    bool tabletPC = false;
    bool starter = false;
    bool mediaCenter = false;
    bool x64 = false;
};

const char* OsName(std::uint8_t osEnum); // "None" .. "Windows NT New"; "None" out of range
TOS OsRecordOfWindows(const TWindowsVersion& version);

// "a.b.c.d" from the two 32-bit halves of a file version.
std::string FileVersionToText(std::uint64_t version);

// A millisecond tick that wraps at 2^32, and the time since an earlier tick across the wrap.
std::uint32_t TickCount32();
std::uint32_t TicksSince(std::uint32_t start);
std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now);
