/*
 * Checks how crash reports are read, merged and saved. Header lines are looked up and set by key,
 * and a new report is merged into a report file's text by the rules in TReportFileRules:
 * duplicates are counted, the oldest reports are trimmed and damaged text is kept.
 * SaveBugReportFile then writes that text to disk, taking the path from an argument, from the
 * BugRepFile setting with its %appname% placeholder, or from a chooser callback. The disk tests
 * check permissions, the folder lock that writers share, and report files that are links, folders,
 * truncated or huge.
 */
#include "crashreport/report/BugReportFile.h"

#include "ReportFixture.h"
#include "TestTools.h"
#include "X11TestTools.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A report as the report writer lays it out.
std::string report(const std::string& crc, const std::string& exceptionClass = "EBoom",
                   const std::string& version = "1.0", const std::string& when = "1") {
    // `when` becomes the last digit of the day in the first line, so it takes one digit; the
    // report ends with its body and without the blank line that separates it from the next.
    std::string text = "date/time         : 2026-01-0" + when +
                       ", 10:00:00, 0ms\r\n"
                       "executable        : tamberly\r\n";
    // An empty version leaves the version line out rather than writing an empty value.
    if (!version.empty()) {
        text += "version           : " + version + "\r\n";
    }
    text += "callstack crc     : " + crc + "\r\n";
    // Without a class the report has no class line, as in the freeze row of the merge table.
    if (!exceptionClass.empty()) {
        text += "exception class   : " + exceptionClass + "\r\n";
    }
    return text + "exception message : boom\r\n\r\nmain thread:\r\nat work";
}

// crcB agrees with crcA in its first two values and crcC only in its first; the dupExceptDef rows
// of the merge table rest on these overlaps.
const std::string crcA = "$11111111, $22222222, $33333333";
const std::string crcB = "$11111111, $22222222, $44444444";
const std::string crcC = "$11111111, $55555555, $44444444";

// Counts the first "date/time" found anywhere, then each one that follows a line break. For
// "date/time…\r\n\r\ndate/time…" the second search finds the CR LF just before the second report,
// giving 2.
std::size_t reportsIn(const std::string& file) {
    std::size_t count = 0;
    for (std::size_t at = file.find("date/time"); at != std::string::npos;
         at = file.find("\r\ndate/time", at + 1)) {
        ++count;
    }
    return count;
}

// GetHeaderValue matches whole keys: "exec" does not match "executable", and a body line such as
// "main thread:" is no header, so both give "" like the absent "count".
TEST(BugReportFile, HeaderValues) {
    const std::string text = report(crcA);
    EXPECT_EQ(GetHeaderValue(text, "callstack crc"), crcA);
    EXPECT_EQ(GetHeaderValue(text, "exception class"), "EBoom");
    EXPECT_EQ(GetHeaderValue(text, "count"), "");
    EXPECT_EQ(GetHeaderValue(text, "main thread"), "");
    EXPECT_EQ(GetHeaderValue(text, "exec"), "");
    // SetHeaderValue adds a missing key on a new line right after the named key, padded to the
    // same colon column; a second call replaces the value instead of adding a line.
    const std::string counted = SetHeaderValue(text, "count", "2", "callstack crc");
    EXPECT_NE(counted.find(crcA + "\r\ncount             : 2\r\nexception class"),
              std::string::npos);
    EXPECT_EQ(GetHeaderValue(SetHeaderValue(counted, "count", "3", "callstack crc"), "count"), "3");
}

TEST(BugReportFile, MergeTable) {
    TReportFileRules rules;
    const std::string a1 = report(crcA, "EBoom", "1.0", "1");
    const std::string a2 = report(crcA, "EBoom", "1.0", "2");
    // Each row merges `report` into `file` and states how many reports result and the count header
    // of the last one, which is "" where nothing was counted.
    struct Case {
        const char* name;
        std::string file;
        std::string report;
        int dupExceptDef;
        std::size_t reports;
        std::string count; // of the last report
    };
    // With dupExceptDef 0 a report merges when its crc agrees with the old one in the first value,
    // and with 1 when it agrees in the first two; with 2, crcB stays apart although it agrees in
    // two. A different class, a different version or a crc not yet worked out keeps reports apart,
    // and reports without a class line do not merge even where their crcs would at def 1.
    const Case cases[] = {
        {"new file", "", a1, 1, 1, ""},
        {"other failure", a1 + "\r\n\r\n", report(crcC), 1, 2, ""},
        {"same failure", a1 + "\r\n\r\n", a2, 1, 1, "2"},
        {"first crc only, def 0", a1 + "\r\n\r\n", report(crcC), 0, 1, "2"},
        {"two crcs, def 1", a1 + "\r\n\r\n", report(crcB), 1, 1, "2"},
        {"two crcs, def 2", a1 + "\r\n\r\n", report(crcB), 2, 2, ""},
        {"other class", a1 + "\r\n\r\n", report(crcA, "EOther"), 1, 2, ""},
        {"other version", a1 + "\r\n\r\n", report(crcA, "EBoom", "1.1"), 1, 2, ""},
        {"crc not ready", a1 + "\r\n\r\n", report("will be calculated soon"), 1, 2, ""},
        {"freeze uses its own definition", report(crcB, "") + "\r\n\r\n", report(crcA, ""), 1, 2,
         ""},
    };
    for (const Case& c : cases) {
        // The same rules object serves all rows; only dupExceptDef changes between them.
        rules.dupExceptDef = c.dupExceptDef;
        const std::string merged = MergeReportIntoFile(c.file, c.report, rules);
        EXPECT_EQ(reportsIn(merged), c.reports) << c.name;
        // Merged or not, the file ends with the new report's text from its blank line on, then CR
        // LF CR LF; only its header may have gained a count.
        EXPECT_TRUE(merged.ends_with(c.report.substr(c.report.find("\r\n\r\n")) + "\r\n\r\n"))
            << c.name;
        // The last report starts at the final "date/time", so its count is read without the
        // earlier reports' headers.
        const std::string last = merged.substr(merged.rfind("date/time"));
        EXPECT_EQ(GetHeaderValue(last, "count"), c.count) << c.name;
    }

    // With noDupExcepts off, even an exact duplicate is appended as a second report.
    rules.noDupExcepts = false;
    EXPECT_EQ(reportsIn(MergeReportIntoFile(a1 + "\r\n\r\n", a2, rules)), 2u);
}

TEST(BugReportFile, ThirdCrashCountsThreeAndKeepsOthers) {
    TReportFileRules rules;
    std::string file;
    // Each call passes the previous result back in, as successive saves to one file would.
    file = MergeReportIntoFile(file, report(crcA, "EBoom", "1.0", "1"), rules);
    file = MergeReportIntoFile(file, report(crcC, "EOther", "1.0", "5"), rules);
    file = MergeReportIntoFile(file, report(crcA, "EBoom", "1.0", "2"), rules);
    file = MergeReportIntoFile(file, report(crcA, "EBoom", "1.0", "3"), rules);
    // The three crcA reports fold into one, so only that one and the EOther report remain; the
    // folded report moves after EOther, carries count 3 and keeps the text of the newest crash,
    // not the first.
    EXPECT_EQ(reportsIn(file), 2u);
    EXPECT_LT(file.find("EOther"), file.find("2026-01-03"));
    EXPECT_EQ(GetHeaderValue(file.substr(file.rfind("date/time")), "count"), "3");
    EXPECT_EQ(file.find("2026-01-01"), std::string::npos);
    // The file still begins with a report, with no separator left over from the report that was
    // removed.
    EXPECT_TRUE(file.starts_with("date/time"));
}

TEST(BugReportFile, TrimsOldestReportsPastTheLimit) {
    TReportFileRules rules;
    // Duplicates are appended here, so the file holds ten equal reports to trim.
    rules.noDupExcepts = false;
    const std::string one = report(crcA) + "\r\n\r\n";
    std::string file;
    for (int i = 0; i < 10; ++i) {
        file += one;
    }
    // The limit is the size of four reports, set against a file of ten, which the merge must cut.
    rules.sizeLimit = static_cast<std::int64_t>(one.size() * 4);
    const std::string merged = MergeReportIntoFile(file, report(crcA), rules);
    // Less than three quarters of the limit remain of the old reports: two of them.
    EXPECT_EQ(reportsIn(merged), 3u);
    EXPECT_TRUE(merged.starts_with("date/time"));

    // A limit of 0 trims nothing: all ten old reports and the new one stay.
    rules.sizeLimit = 0;
    EXPECT_EQ(reportsIn(MergeReportIntoFile(file, report(crcA), rules)), 11u);
    // A limit equal to the old file's size trims nothing either, although the new report takes the
    // total past it.
    rules.sizeLimit = static_cast<std::int64_t>(file.size());
    EXPECT_EQ(reportsIn(MergeReportIntoFile(file, report(crcA), rules)), 11u);
}

TEST(BugReportFile, DamagedFileKeepsItsTextAndTheNewReportStartsALine) {
    TReportFileRules rules;
    // Fifty characters cut the report inside its header, as a write stopped midway would leave it.
    const std::string cut = report(crcA).substr(0, 50);
    const std::string merged = MergeReportIntoFile(cut, report(crcA), rules);
    // The new report comes after a blank line of its own, so it begins a line although the cut
    // text ends mid-line.
    EXPECT_TRUE(merged.starts_with(cut + "\r\n\r\ndate/time"));
    // The explicit length of 18 keeps the leading NUL byte that a plain literal would end at; such
    // text stays as it stands at the file's start.
    const std::string noise = std::string("\0\xff garbage : $1111", 18);
    EXPECT_TRUE(MergeReportIntoFile(noise, report(crcA), rules).starts_with(noise));
}

class ReportFileOnDisk : public TempFolderTest {};

TEST_F(ReportFileOnDisk, SavesAppendsAndCounts) {
    ReportFixture fixture{SettingsStream()};
    // The folders sub/dir do not exist yet, so the save has to create them.
    const std::string path = root_ + "/sub/dir/bugreport.txt";
    EXPECT_TRUE(SaveBugReportFile(path, report(crcA), *fixture.settings_, true));
    struct stat item {};
    ASSERT_EQ(stat(path.c_str(), &item), 0);
    // The file must be readable and writable by its owner alone.
    EXPECT_EQ(item.st_mode & 0777, 0600u);
    EXPECT_TRUE(SaveBugReportFile(path, report(crcC, "EOther"), *fixture.settings_, true));
    // This second crcA report merges with the first, so two reports remain; the merged one, now
    // last, counts 2.
    EXPECT_TRUE(SaveBugReportFile(path, report(crcA), *fixture.settings_, true));
    const std::string file = ReadFile(path);
    EXPECT_EQ(reportsIn(file), 2u);
    EXPECT_EQ(GetHeaderValue(file.substr(file.rfind("date/time")), "count"), "2");

    // An independent reading of the file: reports split on their first line, CR LF everywhere.
    const std::string check =
        "python3 -c \"import sys; d=open(sys.argv[1],'rb').read(); "
        "r=[x for x in d.split(b'\\r\\n\\r\\ndate/time')]; "
        "assert d.startswith(b'date/time') and d.endswith(b'\\r\\n\\r\\n'); "
        "assert b'\\n' not in d.replace(b'\\r\\n', b''); "
        "assert len(r)==2, len(r); assert b'count             : 2' in r[1]\" " +
        path;
    // std::system gives 0 only when the Python check exits normally with no failed assertion; a
    // missing python3 fails the check as well.
    EXPECT_EQ(std::system(check.c_str()), 0);

    // With appending off, a save replaces the whole file with the one new report and its
    // separator.
    fixture.settings_->SetAppendBugReps(false);
    EXPECT_TRUE(SaveBugReportFile(path, report(crcB), *fixture.settings_, true));
    EXPECT_EQ(ReadFile(path), report(crcB) + "\r\n\r\n");
}

TEST_F(ReportFileOnDisk, SettingsPathAndChooser) {
    // %appname% in the setting becomes the test program's name, crashreport_tests, as the file
    // checked below shows.
    ReportFixture fixture{SettingsStream().Short("BugRepFile", root_ + "/%appname%.txt")};
    const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
    // An empty path takes the file from the settings, and a save through the exception also marks
    // it as saved to a file.
    EXPECT_TRUE(SaveBugReportFile("", report(crcA), *exception, true));
    EXPECT_TRUE(exception->SavedToFile());
    EXPECT_TRUE(fs::exists(root_ + "/crashreport_tests.txt"));

    // Without a silent save and without a chooser there is nowhere to write, so the call fails.
    EXPECT_FALSE(SaveBugReportFile("", report(crcA), *fixture.settings_, false));
    std::string offeredFolder;
    // The chooser receives the start folder and the proposed file name and returns the path to
    // write, or "" to give up.
    const auto chooser = [&](const std::string& start, const std::string& name) {
        offeredFolder = start + "|" + name;
        return root_ + "/chosen.txt";
    };
    EXPECT_TRUE(SaveBugReportFile("", report(crcA), *fixture.settings_, false, chooser));
    EXPECT_EQ(offeredFolder, root_ + "/|crashreport_tests.txt");
    EXPECT_TRUE(fs::exists(root_ + "/chosen.txt"));
    // A chooser that returns an empty path cancels the save, which then reports failure.
    EXPECT_FALSE(SaveBugReportFile("", report(crcA), *fixture.settings_, false,
                                   [](const std::string&, const std::string&) { return ""; }));
}

TEST_F(ReportFileOnDisk, FileNameSettingNamesAndFolders) {
    // The program's name goes in without its extension, wherever the placeholder stands.
    const std::pair<std::string, std::string> names[] = {
        {"%appname%.txt", "editor.txt"},
        {"/var/tmp/%appname%/%appname%.log", "/var/tmp/editor/editor.log"},
        {"report-%appname%", "report-editor"},
    };
    for (const auto& [setting, expected] : names) {
        ReportFixture fixture{SettingsStream().Short("BugRepFile", setting)};
        // Only the program path's base name without ".bin" fills the placeholder; its folder plays
        // no part in these names.
        EXPECT_EQ(GetBugReportFolder(*fixture.settings_, "/opt/tamberly/editor.bin"), expected);
    }

    // A relative setting with a folder starts the dialog below the program's folder, as the
    // silent save writes there; a bare name starts on the desktop.
    const std::pair<std::string, std::string> starts[] = {
        {"reports/%appname%.txt", ExtractDir(MakeFullPath("reports/x"))},
        {root_ + "/r.txt", root_ + "/"},
    };
    for (const auto& [setting, folder] : starts) {
        ReportFixture fixture{SettingsStream().Short("BugRepFile", setting)};
        std::string offered;
        // The chooser records the start folder and returns "", so nothing is written.
        SaveBugReportFile("", report(crcA), *fixture.settings_, false,
                          [&](const std::string& start, const std::string& name) {
                              offered = start + "|" + name;
                              return std::string();
                          });
        // The offered start folder is always absolute, whether the setting is relative or not.
        ASSERT_EQ(offered.front(), '/') << setting;
        EXPECT_EQ(offered.substr(0, offered.find('|')), folder) << setting;
    }
}

// A bare name starts on the user's desktop, or in the home folder when there is no desktop
// folder; never in the folder the program was started from.
TEST_F(ReportFileOnDisk, ChooserStartsOnTheDesktopOrAtHome) {
    // HOME and XDG_CONFIG_HOME both point into the test's folder, so the real user's desktop plays
    // no part.
    const ScopedEnv home("HOME", root_.c_str());
    const ScopedEnv config("XDG_CONFIG_HOME", (root_ + "/config").c_str());
    ReportFixture fixture{SettingsStream().Short("BugRepFile", "bugreport.txt")};
    const auto offered = [&] {
        std::string start;
        SaveBugReportFile("", report(crcA), *fixture.settings_, false,
                          [&](const std::string& folder, const std::string&) {
                              start = folder;
                              return std::string();
                          });
        return start;
    };
    // No Desktop folder exists yet, so the home folder is offered, with a trailing slash.
    EXPECT_EQ(offered(), root_ + "/");
    // Once the folder exists, the next save offers it instead.
    fs::create_directory(root_ + "/Desktop");
    EXPECT_EQ(offered(), root_ + "/Desktop/");
}

// The program's own writers take turns at the folder's lock: a save waits while another
// holds it for a moment, and writers at the same time lose no report.
TEST_F(ReportFileOnDisk, WritersTakeTurns) {
    const std::string path = root_ + "/bugreport.txt";
    const ScopedEnv dataHome("XDG_DATA_HOME", (root_ + "/data").c_str());
    // BugRepFileSize 0 turns trimming off, so every report written below stays in the file.
    ReportFixture fixture{SettingsStream().Short("BugRepFile", path).Int32("BugRepFileSize", 0)};
    {
        // The test takes an exclusive flock on the folder, and the holder thread releases it by
        // closing the descriptor after 300 ms.
        const int folder = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(folder, LOCK_EX), 0);
        std::thread holder([folder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            close(folder);
        });
        TReportFilePlace place;
        // This save starts while the lock is held; the fresh TReportFilePlace tells where it
        // finally wrote.
        EXPECT_TRUE(SaveBugReportFile("", report(crcA), *fixture.settings_, true, {}, &place));
        holder.join();
        EXPECT_EQ(place.written, path) << "did not wait its turn";
        // Waiting for the lock must not send the report to another file.
        EXPECT_FALSE(place.redirected());
    }
    constexpr int writers = 8;
    constexpr int each = 15;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < each; ++i) {
                char crc[40];
                // Each report's first crc value is w*100+i, unique across writers, and each writer
                // has its own class, so no report merges with another.
                std::snprintf(crc, sizeof crc, "$%08X, $22222222, $33333333", w * 100 + i);
                SaveBugReportFile(path, report(crc, "E" + std::to_string(w)), *fixture.settings_,
                                  true);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The first report plus 8 writers × 15 reports gives 121, none lost to writes made at the same
    // time.
    EXPECT_EQ(reportsIn(ReadFile(path)), std::size_t(1 + writers * each));
}

TEST_F(ReportFileOnDisk, HostileFilesAreNeverLost) {
    // The 4000-byte limit matters for the huge file at the end.
    ReportFixture fixture{SettingsStream().Int32("BugRepFileSize", 4000)};
    // A planted link is not followed, and what is no file is left alone: the report goes to a
    // new file of its own beside them.
    const std::string pid = std::to_string(getpid());
    const std::string target = root_ + "/precious";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, root_ + "/linked.txt");
    // The save succeeds, yet the linked file keeps its text.
    EXPECT_TRUE(SaveBugReportFile(root_ + "/linked.txt", report(crcA), *fixture.settings_, true));
    EXPECT_EQ(ReadFile(target), "keep me");
    // The new file's name: the planted one's stem, the process id and random letters.
    const auto madeBeside = [&](const std::string& stem) {
        // madeBeside expects exactly one such file per stem; none or a second match fails the
        // test, and none yields an empty path.
        const std::regex made(stem + "-" + pid + "-[A-Za-z0-9]{10}\\.txt");
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(root_)) {
            if (std::regex_match(entry.path().filename().string(), made)) {
                found.push_back(entry.path().string());
            }
        }
        EXPECT_EQ(found.size(), 1u) << stem;
        return found.empty() ? std::string() : found[0];
    };
    // The new file holds the report alone, with its closing separator.
    EXPECT_EQ(ReadFile(madeBeside("linked")), report(crcA) + "\r\n\r\n");
    fs::create_directory(root_ + "/folder.txt");
    // A folder under the report's name is left alone in the same way, and a regular file is made
    // beside it.
    EXPECT_TRUE(SaveBugReportFile(root_ + "/folder.txt", report(crcA), *fixture.settings_, true));
    EXPECT_TRUE(fs::is_regular_file(madeBeside("folder")));

    // A truncated file keeps its text; the new report follows on a line of its own.
    const std::string path = root_ + "/bugreport.txt";
    const std::string cut = report(crcC).substr(0, 70);
    std::ofstream(path, std::ios::binary) << cut;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(SaveBugReportFile(path, report(crcA), *fixture.settings_, true));
    // The cut crcC text is neither merged nor trimmed away: the file is that text, a blank line,
    // then the new report and its separator.
    EXPECT_EQ(ReadFile(path), cut + "\r\n\r\n" + report(crcA) + "\r\n\r\n");

    // A huge file is cut to its newest reports without being read whole.
    {
        std::ofstream huge(path, std::ios::binary);
        const std::string one = report(crcC, "EOld") + "\r\n\r\n";
        // Writes whole EOld reports until at least 65 << 20 = 68,157,440 bytes stand in the file.
        for (std::size_t written = 0; written < (65u << 20); written += one.size()) {
            huge << one;
        }
    }
    EXPECT_TRUE(SaveBugReportFile(path, report(crcA), *fixture.settings_, true));
    const std::string file = ReadFile(path);
    // Under 4000 bytes remain, yet more than two reports, beginning at a report's first line.
    EXPECT_LT(file.size(), 4000u);
    EXPECT_TRUE(file.starts_with("date/time"));
    EXPECT_GT(reportsIn(file), 2u);
    EXPECT_TRUE(file.ends_with(report(crcA) + "\r\n\r\n"));
    EXPECT_EQ(fs::directory_iterator(root_) != fs::directory_iterator(), true);
    for (const auto& entry : fs::directory_iterator(root_)) {
        // No file whose name begins with ".bugreport" may be left in the folder after the save.
        EXPECT_FALSE(entry.path().filename().string().starts_with(".bugreport")) << entry.path();
    }
}

} // namespace
