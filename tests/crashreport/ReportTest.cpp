/*
 * Tests how a report is put together: its header fields, one section per thread and per
 * own-section plug-in, the register and stack dump sections, and how it moves from pending to
 * complete. Fake stack tracers replace the services' tracer, so a test decides what each thread's
 * stack reads and when it is ready. GatedTracer holds its trace until a gate opens, which lets the
 * pending text be compared before the complete one. Helpers turn LF into CRLF, fill placeholders
 * in golden text and compute the callstack checksum. Other tests call the formatting functions
 * directly, or check callbacks, holds, phases and dropping a report mid-calculation.
 */
#include "ReportFixture.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/report/BugReportPlugins.h"
#include "crashreport/report/ReportSections.h"

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>
#include <ucontext.h>
#include <zlib.h>

namespace {

std::string crlf(std::string text) {
    // After each insert the "\n" sits one place later, so the search moves on by two. Example:
    // "a\nb" gets "\r" at 1, becomes "a\r\nb", and the next search starts at 3.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
        text.insert(at, "\r");
    }
    return text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Moving past the inserted text means a replacement that contains from is not found again, so
    // the loop ends.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

// Traces the crashed thread once the test opens its gate; other threads never answer.
class GatedTracer : public IReportStackTracer {
public:
    std::optional<TThreadRegisters> CaptureThread(TThreadId) override { return std::nullopt; }
    TThreadStack TraceThread(TThreadId, const TThreadRegisters* registers) override {
        // entered tells the test the trace has begun. The trace then blocks on gate, so everything
        // that depends on it stays pending until the test opens it.
        entered.Open();
        gate.Wait();
        TThreadStack stack;
        stack.traced = true;
        // The trailing spaces on the first line are expected to be trimmed in the report.
        stack.text = "main.cpp 12 crash   \r\nmain.cpp 40 main";
        stack.frames = {0x1234, 0xABCDEF};
        // A pending field given as "name|value". It becomes the extra header line that the
        // expected report below inserts before its first blank line.
        stack.pendingFields = {"debug map|tamberly.map"};
        sawRegisters = registers != nullptr;
        return stack;
    }
    TThreadStack TraceReturnAddresses(TThreadId, std::span<const std::uintptr_t>) override {
        return {};
    }
    std::string LocationText(std::uintptr_t address) override {
        // The address is printed in decimal after "$", so 0x401000 reads as 4198400 in the pending
        // text.
        return "main.cpp crash + $" + std::to_string(address);
    }
    Gate gate;
    Gate entered;
    bool sawRegisters = false;
};

TThreadRegisters syntheticRegisters() {
    TThreadRegisters registers;
    // Register i holds i mod 16 in every hex digit; for example, register 3 is 0x3333333333333333.
    // The instruction pointer is then set apart to 0x401000.
    for (int i = 0; i < TThreadRegisters::Count; ++i) {
        registers.values[i] = 0x1111111111111111ULL * static_cast<std::uint64_t>(i % 16);
    }
    registers.values[TThreadRegisters::Rip] = 0x401000;
    return registers;
}

std::string frameCrc(const std::vector<std::uint32_t>& frames) {
    std::string bytes;
    for (const std::uint32_t f : frames) {
        // Each 32-bit frame goes in as four bytes, lowest first: 0x1234 becomes 34 12 00 00.
        bytes += {char(f), char(f >> 8), char(f >> 16), char(f >> 24)};
    }
    char text[16];
    // This is zlib's crc32 of those bytes, printed as "$" and eight lowercase hex digits, the form
    // the callstack crc field uses.
    std::snprintf(text, sizeof text, "$%08lx",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    return text;
}

// CRLF is added by crlf, and @crc@ and @number@ are filled in per test. The multi-line plug-in
// text and exception message appear here on one line.
const char* const goldenHeader = R"(date/time         : 2026-03-04, 05:06:07, 8ms
computer name     : builder
user name         : pat
operating system  : Debian GNU/Linux 12 (bookworm) build 6.1.0
system language   : English
system up time    : 1 day 1 hour
program up time   : 1 minute 1 second
processors        : 4x Some CPU 3000
physical memory   : 1000/2000 MB (free/total)
free disk space   : (/) 12 GB
display mode      : 1920x1080, 24 bit
process id        : $2a
allocated memory  : 1023 Bytes
command line      : tamberly --open a.vlp
executable        : tamberly
exec. date/time   : 2026-03-01 10:00
version           : 3.0.0.0
compiled with     : GCC test
qelExcept version : 3.0l
note              : two lines
callstack crc     : @crc@
exception number  : @number@
exception class   : std::runtime_error
exception message : first line second line)";

TEST(BugReport, GoldenReportFromPendingToComplete) {
    ReportFixture fixture(SettingsStream()
                              .Short("Plugins", "note|machine|absent")
                              .Bool("ListThreads", false)
                              .Bool("StackDump", false));
    // Passing false registers note without a section of its own, so its text lands in the header
    // as a field. machine, registered with true, gets a section.
    RegisterBugReportPlugin(
        "note", "", [](std::string& text) { text = "two\r\nlines"; }, false);
    RegisterBugReportPlugin(
        "machine", "", [](std::string& text) { text = "a  \r\n\r\nb"; }, true);
    const auto tracer = std::make_shared<GatedTracer>();
    fixture.services_->stackTracer.Set(tracer);

    TExceptionRequest request = fixture.Request();
    // Giving the request registers adds a cpu registers section, and the tracer receives them.
    request.context = syntheticRegisters();
    const auto exception = TIQEException::Create(*fixture.settings_, request);
    std::vector<std::pair<bool, std::string>> calls;
    std::mutex callsLock;
    // The callback records whether each notice was for a complete report, together with its text.
    // The lock guards the vector against the calculation thread.
    exception->RegisterReportCallback(
        &calls,
        [&](bool complete, const std::string& report, TIQEException&) {
            const std::lock_guard guard(callsLock);
            calls.emplace_back(complete, report);
        },
        false);
    // From here on the trace is blocked, so the pending report is taken at a fixed point.
    tracer->entered.Wait();

    std::string header = crlf(goldenHeader);
    // The exception number is whatever HeadersWritten() returns at this point.
    replaceAll(header, "@number@", std::to_string(HeadersWritten()));
    const std::string thread = exception->Sections()->ItemName(0);
    EXPECT_EQ(thread.rfind("main thread:", 0), 0u);
    // While the trace is blocked, the crashed thread shows only the location of its instruction
    // pointer, and machine and cpu registers carry the pending marker. The unregistered plug-in
    // "absent" is left out.
    std::string pending = header + crlf(R"(

@thread@
>> stack not accessible, exception location:
main.cpp crash + $4198400

machine:
>> will be calculated soon

cpu registers:
>> will be calculated soon)");
    replaceAll(pending, "@thread@", thread);
    std::string pendingReport = pending;
    replaceAll(pendingReport, "@crc@", "will be calculated soon");
    // BugReport(false) returns the report as it stands instead of waiting.
    EXPECT_EQ(exception->BugReport(false), pendingReport);
    {
        const std::lock_guard guard(callsLock);
        // There has been exactly one notice so far, and it carries the same pending text.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].first);
        EXPECT_EQ(calls[0].second, pendingReport);
    }
    // After this second registration under the same key, the test still expects later entries in
    // calls, ending with the complete report.
    exception->RegisterReportCallback(
        &calls, [](bool, const std::string&, TIQEException&) {}, true);

    tracer->gate.Open();
    std::string complete = header + crlf(R"(

@thread@
main.cpp 12 crash
main.cpp 40 main

machine:
a

b

cpu registers:
rax = 0000000000000000
rbx = 1111111111111111
rcx = 2222222222222222
rdx = 3333333333333333
rsi = 4444444444444444
rdi = 5555555555555555
rbp = 6666666666666666
rsp = 7777777777777777
r8  = 8888888888888888
r9  = 9999999999999999
r10 = aaaaaaaaaaaaaaaa
r11 = bbbbbbbbbbbbbbbb
r12 = cccccccccccccccc
r13 = dddddddddddddddd
r14 = eeeeeeeeeeeeeeee
r15 = ffffffffffffffff
rip = 0000000000401000)");
    // The two frames from the tracer give the checksum. The header field is expected to show it
    // three times, separated by commas.
    const std::string crc = frameCrc({0x1234, 0xABCDEF});
    replaceAll(complete, "@crc@", crc + ", " + crc + ", " + crc);
    replaceAll(complete, "@thread@", thread);
    // The pending field becomes one more header line, placed before the first blank line, that is,
    // at the end of the header.
    complete.insert(complete.find("\r\n\r\n"), "\r\ndebug map.qel     : tamberly.map");

    EXPECT_EQ(exception->BugReport(true), complete);
    EXPECT_TRUE(exception->ReportComplete());
    EXPECT_TRUE(tracer->sawRegisters);
    // CallstackCrc(0) is the numeric value of the same checksum, read from the hex digits after
    // "$".
    EXPECT_EQ(exception->CallstackCrc(0), std::stoul(crc.substr(1), nullptr, 16));
    {
        const std::lock_guard guard(callsLock);
        EXPECT_GE(calls.size(), 2u);
        EXPECT_TRUE(calls.back().first);
        EXPECT_EQ(calls.back().second, complete);
        // Every notice before the last one reported a pending report.
        for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
            EXPECT_FALSE(calls[i].first);
        }
    }
    UnregisterBugReportPlugin("note");
    UnregisterBugReportPlugin("machine");
}

} // namespace

namespace {

std::string hexAddress(const void* address) {
    char text[32];
    // Prints 16 lowercase hex digits, zero-padded, to match the address column of a stack dump.
    std::snprintf(text, sizeof text, "%016lx", reinterpret_cast<unsigned long>(address));
    return text;
}

TEST(BugReport, StackDumpStopsAtTheRegionEndMidLine) {
    alignas(16) std::uint8_t bytes[40];
    for (int i = 0; i < 40; ++i) {
        // Each byte is i × 7 + 30 mod 256: byte 0 is 30 = 0x1e, byte 32 is 254 = 0xfe, and byte 33
        // wraps to 5.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 30);
    }
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    // Each line holds 16 bytes with " - " after the eighth, followed by a text column where bytes
    // below 0x20 or from 0x80 up show as ".". The region ends after 40 bytes, so the last line has
    // eight bytes, is padded so its text column lines up, and ends without CRLF.
    const std::string dump = StackDumpText(start, start + 40);
    const std::string expected =
        hexAddress(bytes) +
        "  1e 25 2c 33 3a 41 48 4f - 56 5d 64 6b 72 79 80 87  .%,3:AHOV]dkry..\r\n" +
        hexAddress(bytes + 16) +
        "  8e 95 9c a3 aa b1 b8 bf - c6 cd d4 db e2 e9 f0 f7  ................\r\n" +
        hexAddress(bytes + 32) + "  fe 05 0c 13 1a 21 28 2f                            .....!(/";
    EXPECT_EQ(dump, expected);
    // Four bytes still fill one padded line: 16 address digits, two spaces, 16 × 3 for the byte
    // column, 2 for "- ", one space and 4 text characters, 73 in all.
    EXPECT_EQ(StackDumpText(start, start + 4).size(), 16u + 2 + 16 * 3 + 2 + 1 + 4);

    std::vector<std::uint8_t> big(400, 'A');
    const auto bigStart = reinterpret_cast<std::uintptr_t>(big.data());
    const std::string bigDump = StackDumpText(bigStart, bigStart + 400);
    // 400 bytes would fill 25 lines, yet only 19 line breaks are expected, so the dump is limited
    // to 20 lines.
    EXPECT_EQ(std::count(bigDump.begin(), bigDump.end(), '\n'), 19);
}

TEST(BugReport, FramesCountRelativeToTheirModule) {
    const auto own = reinterpret_cast<std::uintptr_t>(&frameCrc);
    // One address lies in this test binary and one in the zlib library. Each is compared with the
    // base of its own module, as reported by dladdr.
    const auto library = reinterpret_cast<std::uintptr_t>(&crc32);
    Dl_info ownInfo{};
    Dl_info libraryInfo{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(own), &ownInfo), 0);
    ASSERT_NE(dladdr(reinterpret_cast<void*>(library), &libraryInfo), 0);
    EXPECT_EQ(ModuleRelativeFrame(own), own - reinterpret_cast<std::uintptr_t>(ownInfo.dli_fbase));
    EXPECT_EQ(ModuleRelativeFrame(library),
              library - reinterpret_cast<std::uintptr_t>(libraryInfo.dli_fbase));
    // An address that lies in no module is expected back unchanged.
    EXPECT_EQ(ModuleRelativeFrame(0x10), 0x10u);
}

TEST(BugReport, RegistersComeFromASignalContext) {
    ucontext_t context{};
    for (int i = 0; i < NGREG; ++i) {
        // Each general register slot holds 0x100 plus its index, so a value shows which slot it
        // was read from.
        context.uc_mcontext.gregs[i] = 0x100 + i;
    }
    const TThreadRegisters registers = RegistersFromSignalContext(&context);
    EXPECT_EQ(registers.StackPointer(), 0x100u + REG_RSP);
    EXPECT_EQ(registers.InstructionPointer(), 0x100u + REG_RIP);
    const std::string text = CpuRegistersText(registers);
    // The first line is rax, read from slot 0x10d - 0x100 = 13, as 16 hex digits and CRLF. The
    // last line is rip, with no CRLF after it.
    EXPECT_EQ(text.substr(0, 24), "rax = " + std::string(13, '0') + "10d\r\n");
    EXPECT_NE(text.find("r8  = 0000000000000100\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 22), "rip = 0000000000000110");
}

// Returns the section names in report order.
std::vector<std::string> sectionNames(TIQEException& exception) {
    std::vector<std::string> names;
    const auto sections = exception.Sections();
    for (int i = 0; i < sections->ItemCount(); ++i) {
        names.push_back(sections->ItemName(i));
    }
    return names;
}

TEST(BugReport, ContextDecidesRegisterAndDumpSections) {
    ReportFixture fixture(SettingsStream().Short("Plugins", "").Bool("ListThreads", false));
    fixture.services_->disassembly.Set([](std::uintptr_t address, const TIQESettings&) {
        return "code at " + std::to_string(address);
    });
    TExceptionRequest request = fixture.Request();
    // Without request.context there are no registers, so only two sections are made, disassembling
    // among them.
    request.calculateAtOnce = true;
    const auto without = TIQEException::Create(*fixture.settings_, request);
    EXPECT_TRUE(without->ReportComplete());
    EXPECT_EQ(sectionNames(*without).size(), 2u);
    // The expected address 4198400 is 0x401000 in decimal.
    EXPECT_EQ(without->Sections()->GetContent("disassembling"), "code at 4198400");

    std::uint64_t stackWords[8] = {0x4847464544434241ULL};
    request.context = syntheticRegisters();
    // Pointing the stack pointer at a local array gives the stack dump readable memory with known
    // bytes. The first word is stored lowest byte first, so the dump begins 41 42 up to 48.
    request.context->values[TThreadRegisters::Rsp] = reinterpret_cast<std::uintptr_t>(stackWords);
    const auto with = TIQEException::Create(*fixture.settings_, request);
    const auto names = sectionNames(*with);
    // With registers, the cpu registers and stack dump sections appear between the thread section
    // and disassembling.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[1], "cpu registers");
    EXPECT_EQ(names[2], "stack dump");
    EXPECT_EQ(names[3], "disassembling");
    // The length is 16 address digits plus 28 characters: two spaces, eight bytes of three
    // characters each, and "- ".
    EXPECT_EQ(with->Sections()->GetContent("stack dump").substr(0, 16 + 28),
              hexAddress(stackWords) + "  41 42 43 44 45 46 47 48 - ");
}

TEST(BugReport, FailingPartsStillCompleteTheReport) {
    ReportFixture fixture(
        SettingsStream().Short("Plugins", "broken|absent|fine").Bool("ListThreads", false));
    // The plug-ins are one that throws, one that is named in Plugins but never registered, and one
    // that works.
    RegisterBugReportPlugin(
        "broken", "", [](std::string&) { throw std::runtime_error("boom"); }, true);
    RegisterBugReportPlugin(
        "fine", "", [](std::string& text) { text = "ok"; }, true);
    const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
    const std::string report = exception->BugReport(true);
    EXPECT_TRUE(exception->ReportComplete());
    // The exception's text goes into the failing plug-in's section, the unregistered name leaves
    // no trace, and no pending marker remains.
    EXPECT_NE(report.find("broken:\r\n>> calculation failed: boom"), std::string::npos);
    EXPECT_NE(report.find("fine:\r\nok"), std::string::npos);
    EXPECT_EQ(report.find("absent"), std::string::npos);
    EXPECT_EQ(report.find("will be calculated soon"), std::string::npos);
    UnregisterBugReportPlugin("broken");
    UnregisterBugReportPlugin("fine");
}

TEST(BugReport, ThreadThatDoesNotAnswerIsNotAccessible) {
    ReportFixture fixture(SettingsStream().Short("Plugins", ""));
    Gate stop;
    // Written by the worker and read here, so it is atomic. Zero means the worker has not started
    // yet.
    std::atomic<TThreadId> workerId = 0;
    std::thread worker([&] {
        workerId = CurrentThreadId();
        stop.Wait();
    });
    while (workerId == 0) {
        std::this_thread::yield();
    }
    const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
    const std::string report = exception->BugReport(true);
    stop.Open();
    worker.join();
    const std::string title = ReportThreadTitle(workerId);
    const auto at = report.find("\r\n" + title + ":");
    ASSERT_NE(at, std::string::npos) << report;
    // The line after the worker's title is expected to begin with the not-accessible marker, and
    // the main thread's section is expected to come before it.
    EXPECT_EQ(report.substr(report.find('\n', at + 2) + 1, 23), ">> stack not accessible");
    EXPECT_LT(report.find("\r\nmain thread:"), at);
}

TEST(BugReport, ListThreadsOffListsOnlyTheCrashedThread) {
    ReportFixture fixture(SettingsStream().Short("Plugins", "").Bool("ListThreads", false));
    Gate stop;
    // A second thread exists, but with ListThreads off only the crashed thread gets a section.
    std::thread worker([&] { stop.Wait(); });
    const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
    exception->BugReport(true);
    stop.Open();
    worker.join();
    EXPECT_EQ(sectionNames(*exception).size(), 1u);
}

// Names a throw site's return addresses "thrown" when it can trace them, and the crashed
// thread where it stands "caught".
class ThrowSiteTracer : public IReportStackTracer {
public:
    explicit ThrowSiteTracer(bool tracesThrowSites) : tracesThrowSites_(tracesThrowSites) {}
    std::optional<TThreadRegisters> CaptureThread(TThreadId) override { return TThreadRegisters{}; }
    TThreadStack TraceThread(TThreadId, const TThreadRegisters*) override {
        // The fields, in order, are traced, text, frames, a flag left false, and pending fields.
        return {true, "caught.cpp 5 catcher", {0x5}, false, {}};
    }
    TThreadStack TraceReturnAddresses(TThreadId,
                                      std::span<const std::uintptr_t> addresses) override {
        // Keeps the addresses asked for, so the test can check they were passed on unchanged.
        given.assign(addresses.begin(), addresses.end());
        if (!tracesThrowSites_) {
            // By the cases below, this empty result makes the throw site count as untraced.
            return {};
        }
        return {true, "thrown.cpp 9 thrower\r\nthrown.cpp 20 caller", {0x9, 0x14}, false, {}};
    }
    std::string LocationText(std::uintptr_t) override { return "somewhere"; }
    std::vector<std::uintptr_t> given;

private:
    bool tracesThrowSites_;
};

// The failing thread of a C++ exception starts where it was thrown and goes on where it was
// caught; its checksum counts the throw site alone. Without a throw site, or when it cannot be
// traced, the thread is shown where it stands.
TEST(BugReport, ThrownExceptionStartsAtItsThrowSite) {
    // Each case gives the throw site's return addresses, whether the tracer can trace them, the
    // expected thread text, and the frames the checksum is expected over.
    const struct {
        const char* name;
        std::vector<std::uintptr_t> throwSite;
        bool traced;
        std::string text;
        std::vector<std::uint32_t> crcFrames;
    } cases[] = {
        {"throw site",
         {0x1009, 0x1014},
         true,
         "thrown.cpp 9 thrower\r\nthrown.cpp 20 caller\r\n>> caught at:\r\ncaught.cpp 5 catcher",
         {0x9, 0x14}},
        {"no throw site", {}, true, "caught.cpp 5 catcher", {0x5}},
        {"untraced throw site", {0x1009}, false, "caught.cpp 5 catcher", {0x5}},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case keeps one case's tracer and report from affecting the
        // next.
        ReportFixture fixture(SettingsStream().Short("Plugins", "").Bool("ListThreads", false));
        const auto tracer = std::make_shared<ThrowSiteTracer>(c.traced);
        fixture.services_->stackTracer.Set(tracer);
        TExceptionRequest request = fixture.Request();
        request.throwSite = c.throwSite;
        const auto exception = TIQEException::Create(*fixture.settings_, request);
        exception->BugReport(true);
        const auto sections = exception->Sections();
        EXPECT_EQ(sections->GetContent(sections->ItemName(0)), c.text) << c.name;
        // given must equal the request's addresses; with no throw site it stays empty.
        EXPECT_EQ(tracer->given, c.throwSite) << c.name;
        EXPECT_EQ(exception->CallstackCrc(0),
                  std::stoul(frameCrc(c.crcFrames).substr(1), nullptr, 16))
            << c.name;
    }
}

TEST(BugReport, ReportWithoutSlowPartsCompletesAtOnce) {
    ReportFixture fixture(SettingsStream().Short("Plugins", "").Bool("ListThreads", false));
    Gate stop;
    std::atomic<TThreadId> reporterId = 0;
    std::thread reporter([&] {
        reporterId = CurrentThreadId();
        // With the crashed thread named "-", the test expects a report that has no sections at all
        // and is complete at once.
        NameThread(reporterId, "-");
        stop.Wait();
    });
    while (reporterId == 0) {
        std::this_thread::yield();
    }
    TExceptionRequest request = fixture.Request();
    // The crashed thread is this parked thread, not the test thread.
    request.crashedThreadId = reporterId;
    const auto exception = TIQEException::Create(*fixture.settings_, request);
    const std::string report = exception->BugReport(true);
    stop.Open();
    reporter.join();
    EXPECT_TRUE(exception->ReportComplete());
    EXPECT_EQ(exception->Sections()->ItemCount(), 0);
    EXPECT_EQ(report.find("will be calculated soon"), std::string::npos);
}

TEST(BugReport, DroppingTheObjectDuringTheCalculationIsSafe) {
    ReportFixture fixture(SettingsStream().Short("Plugins", "slow").Bool("ListThreads", false));
    Gate inside;
    Gate release;
    RegisterBugReportPlugin(
        "slow", "",
        [&](std::string& text) {
            inside.Open();
            release.Wait();
            text = "late";
        },
        true);
    // The scope below drops the test's shared_ptr while the plug-in is blocked. The object is
    // expected to stay alive until the calculation ends and then go away.
    std::weak_ptr<TIQEException> watch;
    {
        const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
        exception->StartReport();
        watch = exception;
        inside.Wait();
    }
    EXPECT_FALSE(watch.expired());
    release.Open();
    // Polls for up to 30 s for the object to be freed after the plug-in returns.
    for (int i = 0; i < 3000 && !watch.expired(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(watch.expired());
    UnregisterBugReportPlugin("slow");
}

TEST(BugReport, HoldsDelayNoticesUntilTheLastRelease) {
    ReportFixture fixture(SettingsStream().Short("Plugins", "").Bool("ListThreads", false));
    TExceptionRequest request = fixture.Request();
    request.calculateAtOnce = true;
    const auto exception = TIQEException::Create(*fixture.settings_, request);
    int calls = 0;
    exception->RegisterReportCallback(
        &calls, [&](bool, const std::string&, TIQEException&) { ++calls; }, false);
    // calls goes from 1 to 2 only at the second Release. So the field and the section changed
    // under the two nested holds bring one notice, given when the last hold ends.
    exception->Hold();
    exception->Hold();
    exception->Fields()->SetContent("extra", "1");
    exception->Sections()->SetContent("more", "2");
    exception->Release();
    EXPECT_EQ(calls, 1);
    exception->Release();
    EXPECT_EQ(calls, 2);
    EXPECT_NE(exception->BugReport(false).find("more:\r\n2"), std::string::npos);
    exception->UnregisterReportCallback(&calls);
    // After unregistering, this change reaches no callback.
    exception->Fields()->SetContent("extra", "3");
    EXPECT_EQ(calls, 2);
}

} // namespace

namespace {

TEST(BugReport, ContinueOnlyNarrowsAndPhaseThreeBecomesFourWhenComplete) {
    ReportFixture fixture(SettingsStream().Short("Plugins", "").Bool("ListThreads", false));
    TExceptionRequest request = fixture.Request();
    // Phase 3 is kept while the report is pending. With canContinue false in the request,
    // SetCanContinue(true) leaves it false: continuing can be narrowed but never widened.
    request.phase = 3;
    const auto pending = TIQEException::Create(*fixture.settings_, request);
    pending->SetPhase(3);
    EXPECT_EQ(pending->Phase(), 3);
    EXPECT_FALSE(pending->CanContinue());
    pending->SetCanContinue(true);
    EXPECT_FALSE(pending->CanContinue());

    request.canContinue = true;
    request.calculateAtOnce = true;
    const auto complete = TIQEException::Create(*fixture.settings_, request);
    // A complete report turns phase 3 into 4, and setting 3 again does not take it back.
    EXPECT_EQ(complete->Phase(), 4);
    complete->SetPhase(3);
    EXPECT_EQ(complete->Phase(), 4);
    // Once narrowed to false it stays false, while CanContinueAtStart keeps the request's original
    // true.
    complete->SetCanContinue(false);
    complete->SetCanContinue(true);
    EXPECT_FALSE(complete->CanContinue());
    EXPECT_TRUE(complete->CanContinueAtStart());
    // A report calculated at once is expected to have a nonzero stack pointer.
    EXPECT_NE(complete->StackPointer(), 0u);
}

} // namespace

namespace {

TEST(BugReport, CallbackOnTheCalculationThreadMayAskForTheWholeReport) {
    ReportFixture fixture(SettingsStream().Short("Plugins", "").Bool("ListThreads", false));
    const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
    std::atomic<int> completeCalls = 0;
    exception->RegisterReportCallback(
        &completeCalls,
        [&](bool complete, const std::string&, TIQEException& self) {
            if (complete &&
                self.BugReport(true).find("callstack crc     : $") != std::string::npos) {
                ++completeCalls;
            }
        },
        false);
    exception->BugReport(true);
    // The complete notice may arrive after BugReport returns, so the test polls for up to 30 s.
    for (int i = 0; i < 3000 && completeCalls == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(completeCalls, 1);
}

} // namespace
