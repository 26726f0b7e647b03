/*
 * Tests the general helpers on fixed inputs: hashes, the machine id from the first readable id
 * file, random ids, self-inverse scrambling, time formatting and colour replacement. Files are
 * written into the fixture's temporary folder through writeFile.
 */
#include "engine/GeneralRoutines.h"

#include "EngineFixture.h"
#include "TestFiles.h"
#include "engine/Hashes.h"

#include <set>

class GeneralRoutinesTest : public EngineFixture {
protected:
    std::string writeFile(const char* name, const QByteArray& content) {
        const QString path = folder.filePath(name);
        writeFileBytes(path, content);
        return path.toStdString();
    }
};

TEST_F(GeneralRoutinesTest, HashVectors) {
    EXPECT_EQ(sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // With no bytes mixed in, FNV-1 of empty input is its starting value.
    EXPECT_EQ(fnv1Hash32("a", 1), 84696446u) << "FNV-1, not FNV-1a";
    EXPECT_EQ(fnv1Hash32("", 0), 2166136261u);
    EXPECT_EQ(FileMd5Hex(writeFile("abc.txt", "abc")), "900150983CD24FB0D6963F7D28E17F72");
    // A file that cannot be read throws instead of yielding a hash.
    EXPECT_THROW(FileMd5Hex(folder.filePath("missing").toStdString()), std::runtime_error);
}

TEST_F(GeneralRoutinesTest, MachineIdHashesTheFirstReadableIdFile) {
    const std::string missing = folder.filePath("missing").toStdString();
    const std::string id = writeFile("machine-id", "a\n");
    const std::string empty = writeFile("empty", "");
    // The result equals fnv1Hash32 of "a", so the trailing newline was trimmed before hashing.
    EXPECT_EQ(getMachineId({missing, id}), 84696446) << "trimmed, found after the fallback";
    // The empty file is used, not skipped: the result differs from the hash of the later id file.
    EXPECT_EQ(getMachineId({empty, id}), 18652614) << "an empty id hashes as empty text";
    EXPECT_EQ(getMachineId({missing}), 0);
    const std::int32_t real = getMachineId();
    EXPECT_GE(real, 0);
    EXPECT_EQ(real, getMachineId()) << "stable";
}

TEST_F(GeneralRoutinesTest, RandomIdsAreLettersAndDigitsAndDiffer) {
    EXPECT_EQ(randomId(0), "");
    EXPECT_EQ(randomId(-3), "");
    const std::string first = randomId(255);
    const std::string second = randomId(255);
    ASSERT_EQ(first.size(), 255u);
    EXPECT_NE(first, second) << "two calls in one clock tick";
    EXPECT_EQ(
        first.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
        std::string::npos);
    const std::string many = randomId(20000);
    // Twenty thousand draws from 62 characters are expected to hit every one of them.
    EXPECT_EQ(std::set<char>(many.begin(), many.end()).size(), 62u) << "every character drawn";
}

TEST_F(GeneralRoutinesTest, ScramblingIsItsOwnInverseAndKeepsEachByteInItsRange) {
    std::string every;
    for (int c = 1; c < 256; ++c) {
        every += char(c);
    }
    const std::string key = vars().services.service.apiKey;
    const std::string once = scrambleWithKey(every);
    EXPECT_NE(once, every);
    EXPECT_EQ(scrambleWithKey(once), every);
    // Bytes fall into groups: below 32 (each byte its own group, so it must stay unchanged), 32 to
    // 63, 64 to 127 and 128 to 255. Scrambling must keep every byte in its group.
    auto range = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 ? int(u) : u < 64 ? 1000 : u < 128 ? 2000 : 3000;
    };
    for (std::size_t i = 0; i < every.size(); ++i) {
        EXPECT_EQ(range(once[i]), range(every[i])) << "byte " << i + 1;
    }
    EXPECT_EQ(scrambleWithKey("\t\n", "K"), "\t\n");
    // 'K' & 0x3F is 0x0B, so 'A' (0x41) becomes 0x4A.
    EXPECT_EQ(scrambleWithKey("A", "K"), std::string(1, char('A' ^ ('K' & 0x3F))));
    EXPECT_EQ(scrambleWithKey("", key), "");
    EXPECT_EQ(scrambleWithKey("text", ""), "");
}

TEST_F(GeneralRoutinesTest, FormatSeconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00:00"}, {3725, "01:02:05"}, {59, "00:00:59"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatSeconds(seconds), text) << seconds;
    }
}

TEST_F(GeneralRoutinesTest, ReplaceColorTouchesOnlyVisiblePixelsOfThatColour) {
    const TColor red = rgbColor(255, 0, 0);
    const TColor blue = rgbColor(0, 0, 255);
    Bitmap32 b(4, 1);
    b.setPixel(0, 0, 0xFFFF0000); // opaque red
    b.setPixel(1, 0, 0x40FF0000); // half-transparent red
    b.setPixel(2, 0, 0x00FF0000); // transparent red
    b.setPixel(3, 0, 0xFF0000FF); // blue
    // The opaque and the half-transparent red both become opaque blue, while the fully transparent
    // red is left as it is.
    replaceColor(red, blue, b);
    EXPECT_EQ(b.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(b.pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(b.pixel(2, 0), 0x00FF0000u);
    EXPECT_EQ(b.pixel(3, 0), 0xFF0000FFu);
}
