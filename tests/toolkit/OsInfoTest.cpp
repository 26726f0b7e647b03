/*
 * Checks how OsInfo builds its OS records. On the running Linux host, GetOsVersionRecord's
 * description must equal a string that Python builds from os-release's PRETTY_NAME, " x64" on
 * x86_64, and the kernel release. For Windows, hand-built TWindowsVersion values go through
 * OsRecordOfWindows and are checked against an expected enum value and description. The last test
 * covers the file-version text and tick arithmetic.
 */
#include "crashreport/toolkit/process/OsInfo.h"

#include "OutsideTools.h"

#include <gtest/gtest.h>

namespace {

TEST(OsInfo, LinuxRecordMatchesOsReleaseAndUname) {
    const std::string expected =
        runPython("import os, platform\n"
                  "name = platform.freedesktop_os_release().get('PRETTY_NAME', 'Linux')\n"
                  "x64 = ' x64' if os.uname().machine == 'x86_64' else ''\n"
                  "print(name + x64 + ' ' + os.uname().release, end='')\n");
    const TOS os = GetOsVersionRecord();
    EXPECT_EQ(os.description, expected);
    EXPECT_GE(os.majorVersion, 3u);
    // Whatever servicePack holds must appear somewhere in the Python string; an empty one always
    // passes.
    EXPECT_TRUE(expected.find(os.servicePack) != std::string::npos);
}

struct WindowsCase {
    TWindowsVersion version;
    std::uint8_t osEnum;
    const char* description;
};

// Sets only the NT flag, the version numbers and the product type; every other field keeps its
// default.
TWindowsVersion nt(std::uint32_t major, std::uint32_t minor, std::uint8_t productType) {
    TWindowsVersion v;
    v.isNT = true;
    v.major = major;
    v.minor = minor;
    v.productType = productType;
    return v;
}

// The major version is fixed at 4 for every 9x case; minor and build decide which release it is.
TWindowsVersion win9x(std::uint32_t minor, std::uint32_t build) {
    TWindowsVersion v;
    v.is9x = true;
    v.major = 4;
    v.minor = minor;
    v.build = build;
    return v;
}

TEST(OsInfo, WindowsEnumerationAndDescription) {
    TWindowsVersion win7 = nt(6, 1, 1);
    win7.x64 = true;
    TWindowsVersion win7sp = win7;
    win7sp.servicePack = "Service Pack 1";
    TWindowsVersion xpMedia = nt(5, 1, 1);
    xpMedia.mediaCenter = true;
    TWindowsVersion vistaMedia = nt(6, 0, 1);
    vistaMedia.mediaCenter = true;
    // The same NT 5.2 gives XP with product type 1 and 2003 with type 3. Media Center is named for
    // XP but not for Vista, and 9x builds from 2222 up to 2700 are 98 SE while 2701 is already ME.
    const WindowsCase cases[] = {
        {nt(5, 2, 1), 10, "Windows XP"},
        {nt(5, 2, 3), 11, "Windows 2003"},
        {nt(6, 0, 3), 13, "Windows 2008"},
        {win7, 14, "Windows 7 x64"},
        {win7sp, 14, "Windows 7 x64 Service Pack 1"},
        {xpMedia, 10, "Windows XP Media Center"},
        {vistaMedia, 12, "Windows Vista"},
        {nt(4, 0, 1), 8, "Windows NT 4"},
        {nt(10, 0, 1), 16, "Windows NT New"},
        {win9x(10, 2222), 4, "Windows 98 SE"},
        {win9x(10, 2700), 4, "Windows 98 SE"},
        {win9x(10, 2701), 5, "Windows ME"},
        {win9x(0, 950), 1, "Windows 95"},
        // The system reports the version in the high 16 bits of a 9x build.
        {win9x(10, 0x040A08AE), 4, "Windows 98 SE"},
        {win9x(0, 0x040003B6), 1, "Windows 95"},
    };
    // The build keeps only the low 16 bits: 0x08AE is 2222.
    EXPECT_EQ(OsRecordOfWindows(win9x(10, 0x040A08AE)).buildNumber, 2222u);
    for (const WindowsCase& c : cases) {
        const TOS os = OsRecordOfWindows(c.version);
        EXPECT_EQ(os.osEnum, c.osEnum) << c.description;
        EXPECT_EQ(os.description, c.description);
    }
    EXPECT_EQ(OsRecordOfWindows(win7sp).servicePackNumber, 1u);
    // An enum value above every one used in the cases names no system.
    EXPECT_STREQ(OsName(17), "None");
}

TEST(OsInfo, VersionTextAndTicks) {
    // Each 16-bit field, from high to low, is one dotted part: 0x0003, 0x0002, 0x0001, 0x0000.
    EXPECT_EQ(FileVersionToText(0x0003000200010000ull), "3.2.1.0");
    EXPECT_EQ(FileVersionToText(0xFFFF000000000007ull), "65535.0.0.7");
    // The count wraps at 32 bits: from 0xFFFFFFF0 to 0x10 is 0x20 ticks.
    EXPECT_EQ(TicksSince(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(TicksSince(100, 250), 150u);
    // With one argument the difference is taken against the current count, so an immediate call
    // must be small.
    EXPECT_LT(TicksSince(TickCount32()), 1000u);
}

} // namespace
