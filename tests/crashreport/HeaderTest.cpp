/*
 * Checks the bug-report header. It covers how durations are written, how the header list grows,
 * and what is taken from cpuinfo- and meminfo-style text. It also covers which fields appear, and
 * in what order, when sources fail or plugins are set. ReportFixture supplies settings, services
 * and fixed header sources; headerOf builds an exception from them and returns its fields, which
 * are then looked up by name or position. The last case compares a header built from live sources
 * with what shell tools report on the same machine.
 */
#include "ReportFixture.h"
#include "TestTools.h"
#include "crashreport/report/BugReportPlugins.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ReportHeader, DurationText) {
    // Zero and negative give "". At most two units are written, starting with the largest that is
    // not zero, each with a trailing space and a plural above 1. A second unit of zero is left
    // out, so 3600 is "1 hour ". Anything smaller is dropped, so 90061 (1 d 1 h 1 min 1 s) is "1
    // day 1 hour " and 2 d 5 h 59 s is "2 days 5 hours ".
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, ""},
        {0, ""},
        {1, "1 second "},
        {59, "59 seconds "},
        {60, "1 minute "},
        {61, "1 minute 1 second "},
        {3600, "1 hour "},
        {3661, "1 hour 1 minute "},
        {86400, "1 day "},
        {90061, "1 day 1 hour "},
        {2 * 86400 + 5 * 3600 + 59, "2 days 5 hours "},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(DurationText(seconds), text) << seconds;
    }
}

TEST(ReportHeader, ListGrowsTo64ThenByHalf) {
    // Holds no storage until the first Add, which takes 64 slots. The 65th entry grows it by half
    // to 96, and the 97th to 144. Entries keep their order, so the 65th sits at index 64.
    THeaderList list;
    EXPECT_EQ(list.Capacity(), 0u);
    list.Add("a", "1");
    EXPECT_EQ(list.Capacity(), 64u);
    for (int i = 1; i < 64; ++i) {
        list.Add("k", "v");
    }
    EXPECT_EQ(list.Capacity(), 64u);
    list.Add("65th", "v");
    EXPECT_EQ(list.Capacity(), 96u);
    for (int i = 65; i < 97; ++i) {
        list.Add("k", "v");
    }
    EXPECT_EQ(list.Capacity(), 144u);
    EXPECT_EQ(list.Count(), 97u);
    EXPECT_EQ(list[64].first, "65th");
}

TEST(ReportHeader, ProcessorKeyFollowsTheCount) {
    // A single processor gives the key "processor", with runs of spaces in the model collapsed and
    // the ends trimmed. Four give "processors" with "4x". Forty are capped at "16x". Without a
    // model name line, no field is returned.
    const std::string one = "processor\t: 0\nmodel name\t: Tiny  Core \n";
    EXPECT_EQ(ProcessorField(one),
              std::make_pair(std::string("processor"), std::string("Tiny Core")));
    std::string four;
    for (int i = 0; i < 4; ++i) {
        four += "processor\t: " + std::to_string(i) + "\nmodel name\t: Quad X\n\n";
    }
    EXPECT_EQ(ProcessorField(four),
              std::make_pair(std::string("processors"), std::string("4x Quad X")));
    std::string many;
    for (int i = 0; i < 40; ++i) {
        many += "processor\t: " + std::to_string(i) + "\nmodel name\t: Big\n";
    }
    EXPECT_EQ(ProcessorField(many)->second, "16x Big");
    EXPECT_FALSE(ProcessorField("processor\t: 0\nfeatures\t: neon\n"));
}

TEST(ReportHeader, PhysicalMemoryRoundsToMiB) {
    // 1536 kB is 1.5 MiB, which rounds to 2 MiB; 511 kB rounds to 0. A text with only MemTotal
    // gives "".
    EXPECT_EQ(PhysicalMemoryText("MemTotal: 1536 kB\nMemFree: 1 kB\nMemAvailable: 511 kB\n"),
              "0/2 MB (free/total)");
    EXPECT_EQ(PhysicalMemoryText("MemTotal: 1024 kB\n"), "");
}

std::shared_ptr<TIQEFields> headerOf(const ReportFixture& fixture, TExceptionRequest request) {
    // Builds the exception from the fixture's settings and returns its header fields.
    return TIQEException::Create(*fixture.settings_, std::move(request))->Fields();
}

TEST(ReportHeader, FailingSourceLeavesOnlyItsOwnFieldOut) {
    ReportFixture fixture{SettingsStream()};
    THeaderSources sources = ReportFixture::FixedSources();
    // A source that throws a std::exception and one that throws an int each leave out only their
    // own field. A command line of a single element gives no field either. The remaining fields
    // keep their order, with computer name at 1 and operating system at 2.
    sources.userName = []() -> std::string { throw std::runtime_error("no user"); };
    sources.commandLine = [] { return std::vector<std::string>{"tamberly"}; };
    sources.cpuInfo = []() -> std::string { throw 7; };
    fixture.services_->headerSources.Set(sources);
    const auto fields = headerOf(fixture, fixture.Request());
    EXPECT_EQ(fields->FindItem("user name"), -1);
    EXPECT_EQ(fields->FindItem("command line"), -1);
    EXPECT_EQ(fields->FindItem("processors"), -1);
    EXPECT_EQ(fields->ItemName(1), "computer name");
    EXPECT_EQ(fields->ItemName(2), "operating system");
    EXPECT_EQ(fields->GetContent("physical memory"), "1000/2000 MB (free/total)");
}

TEST(ReportHeader, FreezeAndPluginFields) {
    // Plugins follow the order of the Plugins setting, and "missing", which is not registered, is
    // skipped. Of two plugins named "a", the first registered one is used. "own", registered with
    // true, adds no header field. A freeze has no exception class and carries the fixed frozen
    // message, with callstack crc right after the plugin fields.
    ReportFixture fixture(SettingsStream().Short("Plugins", "b|missing|a|own"));
    RegisterBugReportPlugin(
        "a", "first a", [](std::string& t) { t = "A1"; }, false);
    RegisterBugReportPlugin(
        "a", "second a", [](std::string& t) { t = "A2"; }, false);
    RegisterBugReportPlugin(
        "b", "", [](std::string& t) { t = "B"; }, false);
    RegisterBugReportPlugin(
        "own", "", [](std::string& t) { t = "section"; }, true);
    TExceptionRequest request = fixture.Request();
    request.kind = TExceptionKind::Freeze;
    const auto fields = headerOf(fixture, request);
    const int b = fields->FindItem("b");
    EXPECT_EQ(fields->ItemName(b + 1), "a");
    EXPECT_EQ(fields->GetContent("a"), "A1");
    EXPECT_EQ(fields->ItemName(b + 2), "callstack crc");
    EXPECT_EQ(fields->FindItem("own"), -1);
    EXPECT_EQ(fields->FindItem("exception class"), -1);
    EXPECT_EQ(fields->GetContent("exception message"), "The application seems to be frozen.");

    // Removing "a" once leaves the second registration, which gives A2. Removing a name no longer
    // registered is expected to do nothing.
    UnregisterBugReportPlugin("a");
    EXPECT_EQ(RunBugReportPlugin(*FindBugReportPlugin("a")), "A2");
    UnregisterBugReportPlugin("a");
    UnregisterBugReportPlugin("a");
    EXPECT_FALSE(FindBugReportPlugin("a"));
    UnregisterBugReportPlugin("b");
    UnregisterBugReportPlugin("own");
}

TEST(ReportHeader, NoHeaderWithoutABugReportOrTwice) {
    ReportFixture fixture{SettingsStream()};
    const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
    // With no bug report wanted, no fields are written. Once it is wanted, the header is written a
    // single time however often it is asked for: HeadersWritten rises by one, and that count
    // becomes the exception number.
    exception->SetBugReportWanted(false);
    EXPECT_EQ(exception->Fields()->ItemCount(), 0);
    exception->SetBugReportWanted(true);
    const std::uint64_t before = HeadersWritten();
    WriteBugReportHeader(*exception);
    const int count = exception->Fields()->ItemCount();
    WriteBugReportHeader(*exception);
    EXPECT_EQ(exception->Fields()->ItemCount(), count);
    EXPECT_EQ(HeadersWritten(), before + 1);
    EXPECT_EQ(exception->Fields()->GetContent("exception number"), std::to_string(before + 1));
}

std::int64_t firstNumber(const std::string& text) {
    // Reads the number starting at the first digit, or -1 when there is none; "up 42 s" gives 42.
    const auto digit = text.find_first_of("0123456789");
    return digit == std::string::npos ? -1 : std::stoll(text.substr(digit));
}

// The live header against what the system's own tools say.
TEST(ReportHeader, LiveFieldsMatchTheSystemTools) {
    ReportFixture fixture{SettingsStream()};
    fixture.services_->headerSources.Set(LiveHeaderSources());
    const auto fields = headerOf(fixture, fixture.Request());
    const std::string pid = std::to_string(getpid());

    const std::string cpuKey = fields->FindItem("processors") >= 0 ? "processors" : "processor";
    // Capped at 16, as ProcessorField caps the count. With one CPU the key is "processor" and has
    // no count to compare.
    const std::int64_t cpus = std::min<std::int64_t>(firstNumber(RunCommand("nproc --all")), 16);
    if (cpus > 1) {
        EXPECT_EQ(firstNumber(fields->GetContent("processors")), cpus);
    } else {
        EXPECT_NE(fields->FindItem("processor"), -1);
    }
    const std::string model = RunCommand("lscpu | sed -n 's/^Model name: *//p' | head -1");
    if (!model.empty()) {
        // Only the first ten characters are compared, since the header may shorten or reformat the
        // model name.
        EXPECT_NE(fields->GetContent(cpuKey).find(model.substr(0, 10)), std::string::npos);
    }

    const std::string memory = fields->GetContent("physical memory");
    const std::int64_t totalMiB = firstNumber(memory.substr(memory.find('/') + 1));
    // The total in MiB may differ from free -m by one, because of rounding.
    EXPECT_LE(std::abs(totalMiB - firstNumber(RunCommand("free -m | sed -n 's/^Mem: *//p'"))), 1);

    const std::string osName = RunCommand(". /etc/os-release && echo \"$PRETTY_NAME\"");
    EXPECT_EQ(fields->GetContent("operating system").rfind(osName, 0), 0u);
    const std::string release = RunCommand("uname -r");
    EXPECT_NE(fields->GetContent("operating system").find(release), std::string::npos);
    // The operating system field starts with PRETTY_NAME, contains the kernel release and ends
    // with " build " and the number after the second dot of the release.
    EXPECT_TRUE(fields->GetContent("operating system")
                    .ends_with(" build " + RunCommand("uname -r | cut -d. -f3 | cut -d- -f1")));

    // The process id is written in hex after a "$".
    EXPECT_EQ(fields->GetContent("process id"), "$" + RunCommand("printf %x " + pid));
    EXPECT_EQ(fields->GetContent("executable"),
              RunCommand("basename \"$(readlink /proc/" + pid + "/exe)\""));
    EXPECT_EQ(fields->GetContent("exec. date/time"),
              RunCommand("date -d \"@$(stat -L -c %Y /proc/" + pid + "/exe)\" '+%Y-%m-%d %H:%M'"));
    EXPECT_EQ(fields->GetContent("computer name"), RunCommand("uname -n"));
    EXPECT_EQ(fields->GetContent("user name").substr(0, RunCommand("id -un").size()),
              RunCommand("id -un"));

    // Free space of "/" in GB with two truncated decimals, against df's byte count.
    const std::string disk = fields->GetContent("free disk space");
    // The field reads "(/) " followed by the amount and a two-letter unit.
    ASSERT_EQ(disk.rfind("(/) ", 0), 0u);
    const double dfBytes =
        static_cast<double>(firstNumber(RunCommand("df -B1 --output=avail / | tail -1")));
    std::string shown = disk.substr(4, disk.find(' ', 4) - 4);
    // The amount may use a decimal comma, so it is converted before stod reads it.
    std::replace(shown.begin(), shown.end(), ',', '.');
    const std::string unit = disk.substr(disk.find(' ', 4) + 1, 2);
    const double scale = unit == "GB" ? 1 << 30 : unit == "MB" ? 1 << 20 : unit == "KB" ? 1024 : 1;
    // The tolerance is 1% of df's figure plus 0.02 of the unit, which allows for the two decimals
    // being truncated instead of rounded.
    EXPECT_NEAR(std::stod(shown) * scale, dfBytes, dfBytes * 0.01 + scale / 50);

    const std::int64_t upSeconds = firstNumber(RunCommand("cut -d' ' -f1 /proc/uptime"));
    EXPECT_EQ(fields->GetContent("system up time").empty(), upSeconds == 0);
    EXPECT_FALSE(fields->GetContent("program up time").empty());
    const std::string rssAnon = RunCommand("awk '/^RssAnon:/{print $2}' /proc/" + pid + "/status");
    const std::string allocated = fields->GetContent("allocated memory");
    EXPECT_TRUE(allocated.ends_with(" MB") || allocated.ends_with(" KB")) << allocated;
    // The first comma or dot becomes a dot, and MB values are turned into KiB so they can be
    // compared with RssAnon, which is given in kB, within 20%.
    const double allocatedKiB = std::stod(allocated.substr(0, allocated.find(' '))
                                              .replace(allocated.find_first_of(",."), 1, ".")) *
                                (allocated.ends_with(" MB") ? 1024 : 1);
    EXPECT_NEAR(allocatedKiB, std::stod(rssAnon), std::stod(rssAnon) * 0.2);
    EXPECT_EQ(fields->GetContent("compiled with").rfind("GCC ", 0), 0u);
}

} // namespace
