/*
 * Unit tests for the crash reporter's helpers. They cover placeholder expansion in message
 * templates, the text helpers, naming of exception objects and the record of where the current
 * exception was thrown, the table of recent exception times, system queries, and the rules for
 * report paths and for which user folders may receive reports. ScopedEnv sets an environment
 * variable for one test's scope and calls tzset, so that time conversions follow a changed TZ. utc
 * builds a fixed instant, which makes date placeholders deterministic. The throw helpers are
 * noinline, so the recorded throw site falls in known functions of the test program's symbol
 * table.
 */
#include "crashreport/capture/ExceptObjects.h"
#include "crashreport/capture/RaiseRecord.h"
#include "crashreport/settings/Placeholders.h"
#include "crashreport/system/ExceptionTimes.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/system/ReporterText.h"
#include "crashreport/toolkit/process/ElfSymbols.h"
#include "crashreport/toolkit/text/QelTypes.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a test body with an environment variable set, and restores it.
class ScopedEnv {
public:
    // The old value is saved only when the variable exists, so the destructor can tell an unset
    // variable from an empty one. tzset makes the C library reread TZ; without it, a changed TZ
    // might not reach later local-time conversions.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            hadOld_ = true;
        }
        ::setenv(name, value, 1);
        ::tzset();
    }
    // Restores the saved value, or removes the variable if it was unset before, then rereads TZ so
    // later tests see the restored zone.
    ~ScopedEnv() {
        if (hadOld_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
        ::tzset();
    }

private:
    // Keeps the caller's pointer, not a copy, so the name must outlive the object; every caller
    // here passes a string literal.
    const char* name_;
    // Meaningful only when hadOld_ is true, which keeps an empty old value apart from an absent
    // one.
    std::string old_;
    bool hadOld_ = false;
};

// timegm reads the fields as UTC whatever TZ says, unlike mktime. Milliseconds are added
// afterwards because std::tm has no sub-second field. Example: utc(2026, 3, 4, 5, 6, 7, 89) sets
// tm_year 126 and tm_mon 2, giving 05:06:07.089 on 4 March 2026 UTC.
std::chrono::system_clock::time_point utc(int year, int month, int day, int hour, int minute,
                                          int second, int millis) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return std::chrono::system_clock::from_time_t(::timegm(&parts)) +
           std::chrono::milliseconds(millis);
}

TEST(Placeholders, ExpandWithoutRegardToCase) {
    // With TZ at UTC, the date and time placeholders show the same clock fields that utc was
    // given.
    const ScopedEnv timeZone("TZ", "UTC");
    // The trailing slash is given on purpose: the expected %userappdata% below has none, so
    // expansion drops it.
    const ScopedEnv dataHome("XDG_DATA_HOME", "/home/someone/data/");
    const std::string program = ExtractName(ProgramFilePath());
    const auto now = utc(2026, 3, 4, 5, 6, 7, 89);
    struct Case {
        std::string text;
        std::string message;
        std::string expanded;
    };
    const Case cases[] = {
        {"%APPNAME% crashed", "", program + " crashed"},
        {"[%exceptMsg%]", "", "[Unknown]"},
        {"%ExceptClass%: %EXCEPTMSG%%lf%%bugReport%", "Disk full", "EAccess: Disk full\r\nREPORT"},
        {"%date% %time%", "", "2026-03-04 05:06:07, 89ms"},
        {"%DateTime%", "", "2026-03-04, 05:06:07, 89ms"},
        {"%appversion%/%modVersion%", "", "3.0.0.0/?"},
        {"%computername%", "", GetComputerName()},
        {"%userappdata%|%commonappdata%", "", "/home/someone/data|/var/lib"},
        {"%modname%", "", ""},
        {"100% sure %unknown%", "", "100% sure %unknown%"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // 0x11 is also the value for which GetModuleFileName returns "" in the system test below,
        // matching the empty %modname% here.
        ExpandPlaceholders(0x11, text, "EAccess", "REPORT", c.message, now);
        EXPECT_EQ(text, c.expanded) << c.text;
    }
    std::string own = "%modname%";
    // With module value 0 and the defaulted time, %modname% names the program itself, as
    // GetModuleFileName(0) does in the system test.
    ExpandPlaceholders(0, own, "", "", "");
    EXPECT_EQ(own, program);
}

TEST(ReporterText, PeriodsMailAddressesAndIdentifiers) {
    // Trailing '!' and '.' characters are stripped before one period is appended. '?' is not
    // stripped, so "Why?" becomes "Why?.", and an empty or all-'!' text becomes ".".
    EXPECT_EQ(EndWithPeriod("Disk full!"), "Disk full.");
    EXPECT_EQ(EndWithPeriod("Done.!.!"), "Done.");
    EXPECT_EQ(EndWithPeriod("Why?"), "Why?.");
    EXPECT_EQ(EndWithPeriod(""), ".");
    EXPECT_EQ(EndWithPeriod("!!"), ".");

    struct MailCase {
        std::string list;
        int count;
        std::string cleaned;
    };
    // CountMailAddresses rewrites the list in place. It splits on ';' and ',', trims blanks, drops
    // empty entries and joins the rest with ','. It returns the number kept, 0 for a list of
    // separators only.
    const MailCase mailCases[] = {
        {"", 0, ""},
        {"a@x.org", 1, "a@x.org"},
        {" a@x.org ; b@y.org,, ;c@z.org ", 3, "a@x.org,b@y.org,c@z.org"},
        {" ;, ", 0, ""},
    };
    for (const MailCase& c : mailCases) {
        std::string list = c.list;
        EXPECT_EQ(CountMailAddresses(list), c.count) << c.list;
        EXPECT_EQ(list, c.cleaned);
    }

    // Without the flag, only the address is returned, in angle brackets. With it, a text that
    // already has a name and an angle address is kept whole.
    EXPECT_EQ(AngleAddress("a@x.org", false), "<a@x.org>");
    EXPECT_EQ(AngleAddress("Jane Doe <jane@x.org>", true), "Jane Doe <jane@x.org>");
    EXPECT_EQ(AngleAddress("Jane Doe <jane@x.org>", false), "<jane@x.org>");

    // An identifier starts with a letter or underscore and goes on with letters, digits or
    // underscores. Empty text, a leading digit, '-', a blank and bytes outside ASCII are all
    // rejected.
    for (const char* good : {"_", "a", "TQelExcept", "x_9"}) {
        EXPECT_TRUE(IsIdentifier(good)) << good;
    }
    for (const char* bad : {"", "9a", "a-b", "a b", "\xc3\xa4"}) {
        EXPECT_FALSE(IsIdentifier(bad)) << bad;
    }
}

struct NotAStdException {};
// Has two bases, one of which is not a std::exception. InheritsFromName must therefore look at
// every base, and must compare against the name as the runtime demangles it, including "(anonymous
// namespace)".
struct DerivedError : std::runtime_error, NotAStdException {
    DerivedError() : std::runtime_error("derived") {}
};

TEST(ExceptObjects, ClassNamesMessagesAndAncestors) {
    // GetExceptMessage trims the trailing tab but keeps the '!'; only EndWithPeriod turns it into
    // a period.
    const auto runtime = std::make_exception_ptr(std::runtime_error("Disk full!\t"));
    EXPECT_EQ(GetClassName(runtime), "std::runtime_error");
    EXPECT_EQ(GetExceptMessage(runtime), "Disk full!");
    EXPECT_EQ(EndWithPeriod(GetExceptMessage(runtime)), "Disk full.");
    EXPECT_TRUE(InheritsFromName(runtime, "std::exception"));
    // Base names are compared case-sensitively.
    EXPECT_FALSE(InheritsFromName(runtime, "std::Exception"));

    // A leading control byte and a trailing blank plus control byte are stripped, while the inner
    // CR LF stays.
    const auto qel = std::make_exception_ptr(QelException("\x01line one\r\nline two \x1f"));
    EXPECT_EQ(GetClassName(qel), "QelException");
    EXPECT_EQ(GetExceptMessage(qel), "line one\r\nline two");

    const auto derived = std::make_exception_ptr(DerivedError());
    EXPECT_TRUE(InheritsFromName(derived, "(anonymous namespace)::NotAStdException"));
    EXPECT_TRUE(InheritsFromName(derived, "std::runtime_error"));

    // A thrown object without a message falls back to its class name as its message. A message of
    // blanks only, and a null pointer, both give "Unknown".
    const auto plain = std::make_exception_ptr(42);
    EXPECT_EQ(GetClassName(plain), "int");
    EXPECT_EQ(GetExceptMessage(plain), "int");
    EXPECT_EQ(GetExceptMessage(std::make_exception_ptr(std::runtime_error(" \t "))), "Unknown");
    EXPECT_EQ(GetClassName(nullptr), "Unknown");
    EXPECT_EQ(GetExceptMessage(nullptr), "Unknown");
    EXPECT_FALSE(InheritsFromName(nullptr, "int"));
}

// Its call of the runtime's throw is its last instruction, so the return address of that call
// is the first byte past it.
[[noreturn, gnu::noinline]] void throwAsLastInstruction() {
    throw 42;
}

// Its address gives functionAt a point inside the test program for dladdr. The test calls it once
// so that it stays in the program.
[[gnu::noinline]] int followsTheThrower(int value) {
    return value * 3 + 1;
}

// The function of the test program that holds an address.
std::string functionAt(std::uintptr_t address) {
    // dladdr on a function of the program yields the program's load base. Subtracting it turns a
    // runtime address into the offset used by the ELF symbols of /proc/self/exe; for example, base
    // 0x555500000000 and address 0x555500001234 look up 0x1234. The result is empty when dladdr
    // fails, the symbols cannot be loaded or no symbol holds the offset.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&followsTheThrower), &info) == 0) {
        return {};
    }
    const auto symbols = TElfSymbols::load("/proc/self/exe");
    const TElfSymbol* symbol =
        symbols ? symbols->containing(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase))
                : nullptr;
    return symbol ? symbol->name : std::string();
}

[[gnu::noinline]] void callsTheThrower() {
    throwAsLastInstruction();
}

TEST(ExceptObjects, ThrowIsRecordedAtTheThrowCallItself) {
    EXPECT_EQ(followsTheThrower(1), 4);
    try {
        callsTheThrower();
    } catch (const int&) {
        // With no object and address given, both come from the record made when the exception was
        // thrown.
        const TRaisedException raise = GetRaisedException(nullptr, 0);
        EXPECT_TRUE(raise.recorded);
        // The recorded address is the throw call itself, one byte before its return address, so it
        // falls inside throwAsLastInstruction and not in whatever follows it.
        EXPECT_EQ(functionAt(raise.address),
                  functionAt(reinterpret_cast<std::uintptr_t>(&throwAsLastInstruction)));
        EXPECT_NE(functionAt(raise.address), "");
        // The site's return addresses: the throw call's, then its callers'.
        ASSERT_GE(raise.throwSite.size(), 3u);
        EXPECT_EQ(raise.throwSite[0], raise.address + 1);
        // Callers' entries are return addresses; subtracting 1 lands inside the calling
        // instruction, so the lookup names the caller and not the next function.
        EXPECT_EQ(functionAt(raise.throwSite[1] - 1),
                  functionAt(reinterpret_cast<std::uintptr_t>(&callsTheThrower)));
        EXPECT_NE(functionAt(raise.throwSite[2] - 1), "");
    }
    // Throws inside the C++ runtime pass the hook too.
    try {
        (void)std::vector<int>().at(3);
    } catch (const std::out_of_range&) {
        // Confirms that an exception thrown from within the standard library is recorded as well,
        // with its class name.
        const TRaisedException raise = GetRaisedException(nullptr, 0);
        EXPECT_TRUE(raise.recorded);
        EXPECT_EQ(GetClassName(raise.object), "std::out_of_range");
    }
}

TEST(ExceptObjects, RaisedExceptionIsTheOneBeingHandled) {
    // Finished: the record names an object that no longer exists and is not used.
    try {
        throw std::runtime_error("gone");
    } catch (const std::runtime_error&) {
    }
    // Once the catch block has ended, nothing is being handled, so the record yields no object and
    // address 0 despite the earlier throw.
    EXPECT_FALSE(GetRaisedException(nullptr, 0).object);
    EXPECT_EQ(GetRaisedException(nullptr, 0).address, 0u);

    // A rethrown exception pointer passes no throw: it is named from what is being handled.
    const std::exception_ptr kept = std::make_exception_ptr(std::logic_error("kept"));
    try {
        throw std::runtime_error("latest throw");
    } catch (const std::runtime_error&) {
    }
    try {
        std::rethrow_exception(kept);
    } catch (const std::logic_error&) {
        // The object is taken from the exception now being handled, not from the later
        // runtime_error throw. Because rethrow_exception does not go through the recorded throw,
        // recorded is false and the site is empty.
        const TRaisedException raise = GetRaisedException(nullptr, 0);
        EXPECT_EQ(GetClassName(raise.object), "std::logic_error");
        EXPECT_EQ(GetExceptMessage(raise.object), "kept");
        EXPECT_FALSE(raise.recorded);
        EXPECT_TRUE(raise.throwSite.empty());
    }

    // A given object and address are kept; the record only fills what is missing.
    try {
        throw std::invalid_argument("given");
    } catch (const std::invalid_argument&) {
        const std::exception_ptr current = std::current_exception();
        // A nonzero address given by the caller is kept, and the record is then not used. Given 0
        // for the current exception, the record fills the address; given 0 for another exception,
        // the address stays 0.
        EXPECT_EQ(GetRaisedException(current, 0x99).address, 0x99u);
        EXPECT_FALSE(GetRaisedException(current, 0x99).recorded);
        EXPECT_TRUE(GetRaisedException(current, 0).recorded);
        EXPECT_EQ(GetRaisedException(kept, 0).address, 0u);
    }
}

// Within(span, now) asks whether the ten latest recorded times all lie within span of now. On an
// empty table it answers false for a span of 0 and true for 1.
TEST(RecentTimes, AllTenWithinTheSpan) {
    TExceptionTimeTable times;
    const std::uint64_t now = 13'000'000'000ULL;
    EXPECT_FALSE(times.Within(0, now));
    EXPECT_TRUE(times.Within(1, now));
    for (int i = 0; i < 9; ++i) {
        times.Record(now - 5);
    }
    // Nine records are not enough, even though each is 5 away.
    EXPECT_FALSE(times.Within(60, now));
    times.Record(now - 60);
    // The tenth record, at exactly 60 away, is the oldest of the ten: a span of 60 includes it and
    // 59 does not.
    EXPECT_TRUE(times.Within(60, now));
    EXPECT_FALSE(times.Within(59, now));
    for (int i = 0; i < 10; ++i) { // the ten latest count
        times.Record(now - 1);
    }
    // The ten records at now - 1 push the older ones out, so a span of 2 holds again.
    EXPECT_TRUE(times.Within(2, now));
    times.Clear();
    EXPECT_FALSE(times.Within(2, now));
}

TEST(ReporterSystem, ClockModulesAndComputer) {
    const std::uint64_t before = static_cast<std::uint64_t>(std::time(nullptr));
    const std::uint64_t utc = UtcSeconds();
    // UtcSeconds must equal time() plus this fixed offset, with 2 seconds allowed for the clock
    // ticking between the two reads.
    EXPECT_GE(utc, before + 11644473600ULL);
    EXPECT_LE(utc, before + 11644473600ULL + 2);

    const auto modules = ListModules();
    ASSERT_GE(modules.size(), 2u);
    bool programListed = false;
    bool libcListed = false;
    for (const TModuleListEntry& module : modules) {
        programListed = programListed || module.fileName == ExtractName(ProgramFilePath());
        libcListed = libcListed || module.fileName == "libc.so.6";
        // Module entries carry bare file names without any directory part.
        EXPECT_EQ(module.fileName.find('/'), std::string::npos);
    }
    EXPECT_TRUE(programListed);
    EXPECT_TRUE(libcListed);
    EXPECT_EQ(GetModuleFileName(0), ProgramFilePath());
    EXPECT_EQ(GetModuleFileName(0x11), "");

    // One byte is held back so the name stays zero-terminated even if gethostname fills the
    // buffer.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(GetComputerName(), host);
}

TEST(ReportPaths, SlashRules) {
    struct Case {
        std::string path, name, dir, noExtension;
    };
    // ExtractName is the text after the last slash, and ExtractDir is the text up to and including
    // it, or the whole path when there is no slash. RemoveExtension drops only the last extension,
    // and only within the name, so "/opt/app.d/run" keeps its dot.
    const Case cases[] = {
        {"/var/log/trace.log", "trace.log", "/var/log/", "/var/log/trace"},
        {"trace", "trace", "trace", "trace"},
        {"/opt/app.d/run", "run", "/opt/app.d/", "/opt/app.d/run"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar.gz", "archive.tar"},
        {"/tmp/", "", "/tmp/", "/tmp/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractDir(c.path), c.dir) << c.path;
        EXPECT_EQ(RemoveExtension(c.path), c.noExtension) << c.path;
    }
    EXPECT_EQ(ExtractRootDir("/var/log"), "/");
    EXPECT_EQ(ExtractRootDir("x"), "x");
    EXPECT_EQ(MakeFullPath("/var/log/report.txt"), "/var/log/report.txt");
    // A relative name is placed under ReportBaseFolder, which always ends in '/', so plain
    // concatenation forms the path.
    EXPECT_EQ(MakeFullPath("bugreport.txt"), ReportBaseFolder() + "bugreport.txt");
    EXPECT_EQ(ReportBaseFolder().back(), '/');
}

TEST(ReportPaths, ReportsGoToTheDataFolderWhenTheProgramFolderIsNotWritable) {
    QTemporaryDir data;
    const ScopedEnv dataHome("XDG_DATA_HOME", data.path().toLocal8Bit().constData());
    const std::string expected =
        data.path().toStdString() + "/" + ExtractName(ProgramFilePath()) + "/";
    // An unwritable program folder falls back to <XDG_DATA_HOME>/<program name>/. That folder is
    // only named here, not created; a writable folder is returned unchanged.
    EXPECT_EQ(ReportBaseFolderFor("/nonexistent-program-folder/"), expected);
    EXPECT_FALSE(QDir(QString::fromStdString(expected)).exists()) << "made before a report";
    EXPECT_EQ(ReportBaseFolderFor(data.path().toStdString() + "/"),
              data.path().toStdString() + "/");
}

// The data and runtime folders take reports only as the user's private folders: someone who
// could enter them could swap the report; a link sends it where someone else chose.
TEST(ReportPaths, UserFoldersAreTakenOnlyWhenPrivate) {
    // Each row builds the program's folder in one way. The check covers the query's answer, that
    // the query neither creates nor removes the folder, and that the fallback list holds the
    // folder only when it is taken.
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    const std::string name = ExtractName(ProgramFilePath());
    struct Row {
        const char* what;
        std::function<bool(const std::string& folder)> make; // false: the system refuses
        bool taken;
    };
    const std::vector<Row> rows = {
        {"missing", [](const std::string&) { return true; }, true},
        {"own private", [](const std::string& f) { return ::mkdir(f.c_str(), 0700) == 0; }, true},
        {"own, others may enter",
         [](const std::string& f) {
             // The mode is set by chmod after mkdir because the umask may clear bits from mkdir's
             // mode.
             return ::mkdir(f.c_str(), 0700) == 0 && ::chmod(f.c_str(), 0777) == 0;
         },
         false},
        {"link to an own private folder",
         [&](const std::string& f) {
             return ::mkdir((base + "/elsewhere").c_str(), 0700) == 0 &&
                    ::symlink((base + "/elsewhere").c_str(), f.c_str()) == 0;
         },
         false},
    };
    for (const char* home : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(home) + ": " + row.what);
            // Both trees are cleared on every pass, so no row or variable sees another's folders
            // or links.
            std::filesystem::remove_all(base + "/home");
            std::filesystem::remove_all(base + "/elsewhere");
            ::mkdir((base + "/home").c_str(), 0700);
            const ScopedEnv env(home, (base + "/home").c_str());
            const std::string folder = base + "/home/" + name;
            // A failed make stops this row rather than checking a folder that was never built.
            ASSERT_TRUE(row.make(folder));
            const std::string found =
                std::string(home) == "XDG_DATA_HOME" ? UserDataFolder() : UserRuntimeFolder();
            EXPECT_EQ(found, row.taken ? folder + "/" : "");
            EXPECT_EQ(std::filesystem::exists(folder), std::string(row.what) != "missing");
            // The fallback list must hold the folder exactly once when it is taken, and not at all
            // otherwise.
            const auto fallbacks = ReportFallbackFolders("/nowhere/report.txt");
            EXPECT_EQ(std::ranges::count(fallbacks, folder + "/") == 1, row.taken);
        }
    }
}

TEST(ReportPaths, UserFolderOfAnotherUserIsNotTaken) {
    QTemporaryDir data;
    const ScopedEnv dataHome("XDG_DATA_HOME", data.path().toLocal8Bit().constData());
    const std::string folder = data.path().toStdString() + "/" + ExtractName(ProgramFilePath());
    ::mkdir(folder.c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    // Giving the folder to user 65534 needs privilege; without it, the test is skipped rather than
    // checking a folder that is still our own.
    if (::chown(folder.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "cannot give a folder to another user";
    }
    EXPECT_EQ(UserDataFolder(), "");
    // A negative result means the folder was refused for writing a report.
    EXPECT_LT(OpenReportFolder(folder + "/"), 0);
}

} // namespace
