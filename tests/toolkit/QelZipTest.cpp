/*
 * Tests the toolkit's CRC-32, raw deflate and zip archive routines against outside references:
 * zlib's crc32, Python's zlib and zipfile, and unzip. Small helpers wrap CompressBuffer and
 * UncompressBuffer in strings and turn a failed call into an empty optional, so each test can
 * compare whole results. The archive tests run in the ZipArchiveTest fixture, which owns a fresh
 * temporary folder and fixes the local time zone before each test, because stored DOS times are
 * local times. Each archive test writes files with set modification times, passes them to
 * WriteZipArchive, and checks the archive with an outside script and with unzip -t.
 */
#include "crashreport/toolkit/files/QelZip.h"

#include "OutsideTools.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Runs UpdateCrc32 as a one-shot CRC-32: start from all ones and invert the result. UpdateCrc32
// does neither step itself, which is what lets the blockwise test chain calls on the raw running
// value.
std::uint32_t crcOf(const std::string& bytes) {
    return ~UpdateCrc32(0xFFFFFFFF, bytes.data(), bytes.size());
}

} // namespace

TEST(Crc32, KnownAnswers) {
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
    // With no bytes the start value 0xFFFFFFFF passes through unchanged, and the final inversion
    // turns it into 0.
    EXPECT_EQ(crcOf(""), 0u);
    EXPECT_EQ(crcOf("a"), 0xE8B7BE43u);
    EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32, BlockwiseEqualsWholeAndZlib) {
    // A fixed seed makes every run check the same 10007 bytes, so a failure repeats with the same
    // data.
    std::mt19937 random(32);
    std::string data(10007, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
    const std::uint32_t whole = crcOf(data);
    // zlib's crc32 with start 0 does the same pre- and post-inversion internally, so it must equal
    // the one-shot value.
    EXPECT_EQ(whole, crc32(0, bytes, static_cast<uInt>(data.size())));
    // Each split feeds the data to two chained calls, passing the uninverted running value between
    // them, and only the final ~ conditions it. Splits of 1 and 10006 leave a single byte on one
    // side; 7, 8 and 9 fall around an eight-byte boundary.
    for (const std::size_t split : {1u, 7u, 8u, 9u, 4096u, 10006u}) {
        std::uint32_t crc = UpdateCrc32(0xFFFFFFFF, data.data(), split);
        crc = UpdateCrc32(crc, data.data() + split, data.size() - split);
        EXPECT_EQ(~crc, whole) << split;
    }
    // No inversion inside: any start value continues like zlib's inverted form.
    EXPECT_EQ(UpdateCrc32(0x12345678, data.data(), 100),
              crc32(0x12345678 ^ 0xFFFFFFFF, bytes, 100) ^ 0xFFFFFFFF);
}

namespace {

// Deterministic noise: the same n and seed always give the same bytes.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// Half noise, half text: both deflate paths get work.
std::string mixedBytes(std::size_t n, unsigned seed) {
    // For n = 300000 the first 150000 bytes are noise; the sentence is then repeated until the
    // string reaches n, and resize cuts off the last, partial copy.
    std::string bytes = randomBytes(n / 2, seed);
    while (bytes.size() < n) {
        bytes += "Access violation at address 0040A1F2 in module 'tamberly'. ";
    }
    bytes.resize(n);
    return bytes;
}

std::optional<std::string> compressed(const std::string& data) {
    // The output buffer holds the input size plus a tenth plus 12 bytes, which is 330012 for
    // 300000 bytes, so incompressible noise still fits. When the output does not fit,
    // CompressBuffer returns no value, as IncompleteStreamsFail relies on.
    std::string out(data.size() + data.size() / 10 + 12, '\0');
    const auto n = CompressBuffer(data.data(), out.data(), data.size(), out.size());
    if (!n) {
        return std::nullopt;
    }
    out.resize(*n);
    return out;
}

// capacity is the largest output accepted. The string is cut to the count UncompressBuffer
// reports, and a failed call gives nullopt.
std::optional<std::string> uncompressed(const std::string& packed, std::size_t capacity) {
    std::string out(capacity, '\0');
    const auto n = UncompressBuffer(packed.data(), out.data(), packed.size(), out.size());
    if (!n) {
        return std::nullopt;
    }
    out.resize(*n);
    return out;
}

} // namespace

TEST(Deflate, RoundTripsWithPythonZlib) {
    // The empty, one-byte and 300000-byte inputs each go both ways: our stream into Python's
    // decoder, and Python's stream into ours.
    for (const std::string& data : {std::string(), std::string("a"), mixedBytes(300000, 1)}) {
        const auto ours = compressed(data);
        ASSERT_TRUE(ours);
        // wbits -15 selects raw deflate, with no zlib header or trailer. The assert makes the
        // Python process fail unless the stream ends exactly at its last byte, so a missing final
        // block or trailing bytes break the check.
        EXPECT_EQ(runPython("import sys, zlib; d = zlib.decompressobj(-15); "
                            "sys.stdout.buffer.write(d.decompress(sys.stdin.buffer.read())); "
                            "assert d.eof and not d.unused_data",
                            {}, *ours),
                  data);
        const std::string theirs =
            runPython("import sys, zlib; c = zlib.compressobj(6, zlib.DEFLATED, -15); "
                      "sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read()) + c.flush())",
                      {}, data);
        // The capacity is exactly data.size(), so the decoder must fill the buffer with no spare
        // byte.
        EXPECT_EQ(uncompressed(theirs, data.size()), data);
    }
    // An empty input still needs one final fixed-Huffman block that holds only the end-of-block
    // code, and those bits pack into the two bytes 03 00.
    EXPECT_EQ(*compressed(""), std::string("\x03\x00", 2));
}

TEST(Deflate, IncompleteStreamsFail) {
    const std::string data = mixedBytes(50000, 2);
    const std::string packed = *compressed(data);
    // One byte too little room must fail the whole call rather than return a shortened text.
    EXPECT_FALSE(uncompressed(packed, data.size() - 1)); // destination too small
    EXPECT_FALSE(uncompressed(packed.substr(0, packed.size() - 1), data.size())); // truncated
    EXPECT_FALSE(uncompressed(std::string("\xff\xff\xff\xff", 4), 100));          // not deflate
    std::string small(10, '\0');
    // Ten bytes cannot hold 50000 bytes that are half noise, so compression must report failure.
    EXPECT_FALSE(CompressBuffer(data.data(), small.data(), data.size(), small.size()));
}

// Each container is a 12-byte header of three little-endian 32-bit words (uncompressed size,
// compressed size, CRC-32 of the text) followed by raw deflate data. UncompressString must return
// the text when the stated size is 1 or 1000 too large or when bytes follow the stream. It must
// return an empty string for a wrong CRC, a stream cut by 3 bytes, a size one too small, a size
// near 4 GiB, or a header alone.
TEST(Deflate, CompressedStringContainer) {
    // Each line: a container made by Python, then the text it must give ("-" for empty).
    const std::string fixtures = runPython(R"(
import struct, zlib
def container(x, size=None, crc=None, cut=0):
    c = zlib.compressobj(9, zlib.DEFLATED, -15, 8)
    d = c.compress(x) + c.flush()
    d = d[:len(d) - cut]
    return struct.pack('<III', len(x) if size is None else size, len(d),
                       zlib.crc32(x) if crc is None else crc) + d
text = b'Stack trace of the main thread ' * 40
cases = [
    (container(text), text),
    (container(b''), b''),
    (container(text, crc=zlib.crc32(text) ^ 1), b''),
    (container(text, cut=3), b''),
    (container(text, size=len(text) + 1), text),
    (container(text, size=len(text) + 1000), text),
    (container(text, size=len(text) - 1), b''),
    (container(text, size=0xFFFFFFF0), b''),
    (container(b'x' * 200000), b'x' * 200000),
    (container(text)[:12], b''),
    (container(text) + b'tail', text),
]
for made, expected in cases:
    print(made.hex(), expected.hex() or '-')
)");
    // Each line holds two hex fields separated by one blank. Counting the lines lets the final
    // check catch a Python run that printed fewer than the 11 cases.
    QTextStream lines(QByteArray::fromStdString(fixtures));
    int count = 0;
    while (!lines.atEnd()) {
        const QStringList fields = lines.readLine().split(' ');
        ASSERT_EQ(fields.size(), 2);
        const std::string container = QByteArray::fromHex(fields[0].toLatin1()).toStdString();
        const std::string expected = fields[1] == "-"
                                         ? std::string()
                                         : QByteArray::fromHex(fields[1].toLatin1()).toStdString();
        EXPECT_EQ(UncompressString(container), expected) << "fixture " << count;
        ++count;
    }
    EXPECT_EQ(count, 11);
}

namespace {

// Files for archives in a fresh folder, with the local time zone fixed for the DOS times.
class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // Fixes the local time zone to Central European rules, so the DOS date and time derived
        // from each modification time are the same on every machine.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }

    std::string path(const std::string& name) const {
        return folder_.path().toStdString() + "/" + name;
    }

    // Writes the content, then sets both the access and modification times to modified seconds
    // since the epoch. The default is an odd second, while DOS times count seconds in steps of
    // two.
    std::string writeFile(const std::string& name, const std::string& content,
                          time_t modified = 1700000001) {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary) << content;
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        utimensat(AT_FDCWD, p.c_str(), times, 0);
        return p;
    }

    // The outside checks: Python's zipfile and our byte-level reading of the records, then
    // unzip's own test of every entry. Returns the entry names.
    std::string checkArchive(const std::string& archive, const std::vector<std::string>& sources) {
        // The script gets the archive path followed by every source path; whatever it prints (the
        // entry names with their results) becomes the return value.
        QStringList arguments{QString(TAMBERLY_TEST_SCRIPTS) + "/check_zip.py",
                              QString::fromStdString(archive)};
        for (const std::string& s : sources) {
            arguments << QString::fromStdString(s);
        }
        const std::string names = runTool(pythonPath(), arguments);
        // unzip -t decompresses every entry and checks its CRC; its summary must report no errors.
        const std::string unzip = runTool("unzip", {"-t", QString::fromStdString(archive)});
        EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;
        return names;
    }

    QTemporaryDir folder_;
};

} // namespace

TEST_F(ZipArchiveTest, StoresFilesWithTheirNamesTimesAndAttributes) {
    const std::string empty = writeFile("empty.log", "");
    const std::string big = writeFile("report.txt", mixedBytes(1 << 20, 3), 1720000000);
    const std::string umlaut = writeFile("Gr\xC3\xBC\xC3\x9F"
                                         "e.txt",
                                         "hello", 1710000000);
    // 100000000 seconds falls in 1973, before DOS dates begin, and 7258118400 falls in 2200, past
    // the last year DOS dates can hold. Both must still produce entries that the checks accept.
    const std::string old = writeFile("old.bin", "1970s", 100000000); // before 1980
    const std::string future = writeFile("future.bin", "2200", 7258118400);
    const std::string readOnly = writeFile("locked.txt", "read only");
    chmod(readOnly.c_str(), 0444);
    const std::string archive = path("report.zip");

    // Names pair with sources by position, the missing file included: the missing file takes
    // "unused" and is skipped, empty.log is stored as leer/empty.log, and report.txt is stored as
    // the Windows-1252 name. Sources past the end of the name list keep their own file names.
    ASSERT_TRUE(WriteZipArchive(archive,
                                {path("missing.txt"), empty, big, umlaut, old, future, readOnly},
                                {"unused", "leer/empty.log", "Bericht \xFC.txt"}));
    EXPECT_EQ(checkArchive(archive, {empty, big, umlaut, old, future, readOnly}),
              "leer/empty.log ok\n"
              "Bericht \xC3\xBC.txt ok\n" // Windows-1252 name stored as UTF-8
              "Gr\xC3\xBC\xC3\x9F"
              "e.txt ok\n"
              "old.bin ok\n"
              "future.bin ok\n"
              "locked.txt ok\n");
    struct stat info {};
    ASSERT_EQ(stat(archive.c_str(), &info), 0);
    // The archive file itself must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ZipArchiveTest, SkipsWhatCannotBeStored) {
    const std::string good = writeFile("good.txt", "content");
    mkdir(path("folder").c_str(), 0700);
    mkfifo(path("fifo").c_str(), 0600); // must not block the writer
    const std::string huge = writeFile("huge.bin", "");
    // The file is 2^32 + 1 bytes, one more than a 32-bit size field can hold; truncate makes it
    // sparse, so it takes no disk space.
    ASSERT_EQ(truncate(huge.c_str(), (off_t(1) << 32) + 1), 0); // sparse, past the 32-bit sizes
    const std::string archive = path("a.zip");

    // The folder, the FIFO and the oversized file are each skipped, and the call still succeeds
    // with the one file that can be stored.
    ASSERT_TRUE(WriteZipArchive(archive, {path("folder"), path("fifo"), huge, good}));
    EXPECT_EQ(checkArchive(archive, {good}), "good.txt ok\n");

    // When no source at all can be stored, the call fails, and the archive left by the previous
    // call is gone as well.
    EXPECT_FALSE(WriteZipArchive(archive, {path("missing1"), path("folder"), huge}));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(archive))); // replaced, then removed
}

// Reads the whole file as bytes; a path that cannot be opened gives an empty string.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What stands where the archive goes: the user's own regular file is replaced by a private
// archive whatever its mode; a link, a FIFO, a folder or another user's file stays as it was.
struct PlantedArchiveRow {
    // Printed for the row and used as the test's name.
    const char* what;
    // Creates the object at the archive path, using the source path when needed; false means the
    // system refused, and the test is then skipped.
    std::function<bool(const std::string& archive, const std::string& source)> plant;
    // Whether WriteZipArchive is expected to succeed and leave a new private archive.
    bool written;
};

void PrintTo(const PlantedArchiveRow& row, std::ostream* out) {
    *out << row.what;
}

class ArchivePlaceTest : public ZipArchiveTest,
                         public ::testing::WithParamInterface<PlantedArchiveRow> {};

bool plantOwnFile(const std::string& archive, mode_t mode) {
    std::ofstream(archive, std::ios::binary) << "old";
    return chmod(archive.c_str(), mode) == 0;
}

TEST_P(ArchivePlaceTest, ReplacesOnlyARegularFileOfTheUsersOwn) {
    const std::string source = writeFile("precious.txt", "keep me");
    const std::string archive = path("report.zip");
    if (!GetParam().plant(archive, source)) {
        GTEST_SKIP() << "the system refused to plant it: " << std::strerror(errno);
    }
    struct stat before {};
    // The before state is compared only in rows where nothing may change.
    lstat(archive.c_str(), &before);
    EXPECT_EQ(WriteZipArchive(archive, {source}), GetParam().written);
    struct stat after {};
    ASSERT_EQ(lstat(archive.c_str(), &after), 0);
    if (GetParam().written) {
        EXPECT_EQ(checkArchive(archive, {source}), "precious.txt ok\n");
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        EXPECT_EQ(after.st_uid, geteuid());
    } else {
        // Unchanged mode, owner and inode show that the very same object still stands there, not a
        // new one with the same name.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(contentOf(archive), "old");
        }
    }
    // remove_all also clears away a planted folder. For the link row it removes only the link, and
    // the check below then shows that writing did not go through the link into precious.txt.
    std::filesystem::remove_all(archive);
    EXPECT_EQ(contentOf(source), "keep me");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ArchivePlaceTest,
    ::testing::Values(PlantedArchiveRow{"own_file_others_may_read",
                                        [](const auto& archive, const auto&) {
                                            return plantOwnFile(archive, 0644);
                                        },
                                        true},
                      PlantedArchiveRow{"own_private_file",
                                        [](const auto& archive, const auto&) {
                                            return plantOwnFile(archive, 0600);
                                        },
                                        true},
                      PlantedArchiveRow{"link_to_an_own_file",
                                        [](const auto& archive, const auto& source) {
                                            return symlink(source.c_str(), archive.c_str()) == 0;
                                        },
                                        false},
                      PlantedArchiveRow{"fifo",
                                        [](const auto& archive, const auto&) {
                                            return mkfifo(archive.c_str(), 0600) == 0;
                                        },
                                        false},
                      PlantedArchiveRow{"folder",
                                        [](const auto& archive, const auto&) {
                                            return mkdir(archive.c_str(), 0700) == 0;
                                        },
                                        false},
                      PlantedArchiveRow{"another_users_file",
                                        [](const auto& archive, const auto&) {
                                            // chown to uid 65534 needs privilege; for an ordinary
                                            // user it fails, and the row is skipped.
                                            return plantOwnFile(archive, 0666) &&
                                                   chown(archive.c_str(), 65534, 65534) == 0;
                                        },
                                        false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ZipArchiveTest, AnArchiveInAFolderThatDoesNotExistFails) {
    EXPECT_FALSE(WriteZipArchive(path("no/such/folder.zip"), {writeFile("precious.txt", "")}));
}

TEST_F(ZipArchiveTest, MoreEntriesThanTheFormatCountsFail) {
    const std::string file = writeFile("one.txt", "");
    // 65536 entries is one more than the format's 16-bit entry counts can hold, so the call must
    // fail and leave no archive behind.
    const std::vector<std::string> files(65536, file);
    const std::string archive = path("many.zip");
    EXPECT_FALSE(WriteZipArchive(archive, files));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(archive)));
}
