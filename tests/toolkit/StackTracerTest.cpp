/*
 * Tests the stack tracer: the one-line text of an address, internal error texts, the call-site
 * check on return addresses, tracing a captured thread, raw stack scanning, and whole traces from
 * a separate subject program compared with gdb. Probe functions are noinline, and the recursion
 * and scan functions end with an empty asm memory barrier so that each call stays a real call in
 * its own frame. A capture needs TakeAddressSnapshot first, then CaptureCurrentThread into a
 * TThreadCapture, then TraceCapturedThread to produce the items, text and checksums. The
 * references are a Python rewrite of the column rules, gdb's backtraces, and readelf on a stripped
 * copy.
 */
#include "crashreport/toolkit/stack/StackTracer.h"

#include "OutsideTools.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>

// Defined in the assembly below, so it has a symbol but no line information.
extern "C" void tracerAsmProbe();

// Code without line information.
asm(R"(
    .text
    .globl tracerAsmProbe
    .type tracerAsmProbe, @function
tracerAsmProbe:
    ret
    .size tracerAsmProbe, .-tracerAsmProbe
)");

namespace {

// Zero-padded 16-digit hex, the form each trace line starts with.
std::string hex16(std::uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%016lx", static_cast<unsigned long>(value));
    return text;
}

// The line number of this declaration: the function's head is kProbeLine + 1 and its body
// kProbeLine + 2.
constexpr int kProbeLine = __LINE__;
__attribute__((noinline)) int tracerProbe(int value) {
    return value + 1;
}

TEST(StackTracer, OneLineTextOfAnAddress) {
    const auto heap = std::make_unique<int>(0);
    const auto unknown = reinterpret_cast<std::uintptr_t>(heap.get());
    EXPECT_EQ(StackAddrToText(unknown, false, false), hex16(unknown) + " ???");
    EXPECT_EQ(StackAddrToText(unknown, true, true), hex16(unknown) + " +0 ???");

    const auto probe = reinterpret_cast<std::uintptr_t>(&tracerProbe);
    // Only the file name after the last '/' of the main program's path.
    const std::string module =
        MainProgramModule().fileName.substr(MainProgramModule().fileName.rfind('/') + 1);
    const std::string name = "(anonymous namespace)::tracerProbe";
    // The line of the entry as the outside tool reads this build: an optimised build may have
    // no code of its own for the line of the function's head at the entry.
    const int entryLine = outsideLineOf(probe);
    ASSERT_TRUE(entryLine == kProbeLine + 1 || entryLine == kProbeLine + 2) << entryLine;
    const std::string line = std::to_string(entryLine);
    // Plain form: address, module, unit file, line and function, each separated by one blank.
    EXPECT_EQ(StackAddrToText(probe, false, false),
              hex16(probe) + " " + module + " StackTracerTest.cpp " + line + " " + name);
    // Relative lines count from the function's first line, its head, which the line table
    // names at the entry even where an optimised build gives the entry to the next line.
    EXPECT_EQ(StackAddrToText(probe, true, true),
              hex16(probe) + " +0 " + module + " StackTracerTest.cpp " + line + " +" +
                  std::to_string(entryLine - (kProbeLine + 1)) + " " + name);
    // No line: the blank before the function stays.
    const auto bare = reinterpret_cast<std::uintptr_t>(&tracerAsmProbe);
    EXPECT_EQ(StackAddrToText(bare, false, false), hex16(bare) + " " + module + "  tracerAsmProbe");
}

TEST(StackTracer, InternalErrorTexts) {
    EXPECT_EQ(InternalErrorText("InDeepChecks", false, false), ">> internal error in InDeepChecks");
    const auto probe = reinterpret_cast<std::uintptr_t>(&tracerProbe);
    // Given an address, the error text adds a second line and then that address's trace line, with
    // lines joined by CR LF.
    EXPECT_EQ(InternalErrorText("ComposeResult", false, false, probe),
              ">> internal error in ComposeResult\r\n>> original exception location: \r\n" +
                  StackAddrToText(probe, false, false));
}

TEST(StackTracer, CallSiteCheck) {
    struct Case {
        std::vector<unsigned char> before; // the bytes that end at the return address
        bool call;
    };
    const Case cases[] = {
        {{0xFF, 0xD0}, true},                                // call rax
        {{0x41, 0xFF, 0xD3}, true},                          // call r11
        {{0xE8, 1, 2, 3, 4}, true},                          // call rel32
        {{0xFF, 0x15, 1, 2, 3, 4}, true},                    // call [rip+disp32]
        {{0xFF, 0x54, 0x24, 0x08}, true},                    // call [rsp+8]
        {{0xFF, 0x94, 0x24, 1, 2, 3, 4}, true},              // call [rsp+disp32]
        {{0xFF, 0x50, 0x08}, true},                          // call [rax+8]
        {{0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x50}, false}, // push rax
        {{0xFF, 0xE0}, false},                               // jmp rax
        {{0xFF, 0xC0}, false},                               // inc eax
    };
    for (const Case& c : cases) {
        unsigned char code[32] = {};
        // Each byte pattern is placed so it ends at code + 16, which serves as the return address;
        // the bytes before the pattern are zero.
        std::copy(c.before.begin(), c.before.end(), code + 16 - c.before.size());
        EXPECT_EQ(LooksLikeCallSite(reinterpret_cast<std::uintptr_t>(code + 16)), c.call)
            << int(c.before.front()) << " " << c.before.size();
    }
    // Address 7 cannot be read, so the check must answer no rather than fault.
    EXPECT_FALSE(LooksLikeCallSite(7));
}

struct Recorder {
    // Both objects live on the heap, so the stack being captured does not hold them.
    std::unique_ptr<TAddressSnapshot> snapshot = std::make_unique<TAddressSnapshot>();
    std::unique_ptr<TThreadCapture> capture = std::make_unique<TThreadCapture>();
};

__attribute__((noinline)) void recurseA(int depth, Recorder& r);

// A calls B, B calls C, and C calls A again with the depth reduced by one, capturing once the
// depth reaches 0. recurseA(50) makes 51 passes of three frames each, over 150 frames in all.
__attribute__((noinline)) void recurseC(int depth, Recorder& r) {
    if (depth == 0) {
        CaptureCurrentThread(*r.snapshot, *r.capture);
    } else {
        recurseA(depth - 1, r);
    }
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void recurseB(int depth, Recorder& r) {
    recurseC(depth, r);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void recurseA(int depth, Recorder& r) {
    recurseB(depth, r);
    asm volatile("" ::: "memory");
}

// Counts every occurrence, not lines: a line that names the word twice counts twice.
int countLines(const std::string& text, const std::string& word) {
    int count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

TEST(StackTracer, RecursionIsShownOnce) {
    Recorder r;
    ASSERT_TRUE(TakeAddressSnapshot(*r.snapshot));
    recurseA(50, r);
    ASSERT_GT(r.capture->frameCount, 150u);
    TTraceResult result;
    TraceCapturedThread(*r.capture, {}, result);
    // The innermost pass (from the capture) and one cycle of the fifty.
    for (const char* function : {"recurseA", "recurseB", "recurseC"}) {
        // Each name counts twice: once for the innermost pass, which holds the capture, and once
        // for the single cycle the fifty repeats fold into.
        EXPECT_EQ(countLines(result.text, function), 2) << function << "\n" << result.text;
    }
    EXPECT_TRUE(result.hasLine);
    EXPECT_TRUE(result.text.find("RecursionIsShownOnce") != std::string::npos) << result.text;
}

// The column rules and checksums, written again from their description.
constexpr const char* kComposeReference = R"(
import sys, zlib
rel_addrs, rel_lines = sys.argv[1] == "1", sys.argv[2] == "1"
items = [l.split("|") for l in sys.stdin.read().split("\n") if l]
def crc(value, text):
    return ~zlib.crc32(text.encode(), ~value & 0xffffffff) & 0xffffffff
off_w = max([len("%x" % int(i[1])) for i in items if int(i[1]) > 0], default=0)
mod_w = max(len(i[2]) for i in items)
unit_w = max(len(i[3]) for i in items)
def rel_text(i):
    first, second = int(i[4]), int(i[5])
    return "+%d" % second if first > 0 else (str(second) if second > 0 else "")
line_w = max([len(i[4]) for i in items if int(i[4]) > 0], default=0)
rel_w = max(len(rel_text(i)) for i in items)
out, combined = [], None
for n, i in enumerate(items):
    address, rel, first = int(i[0]), int(i[1]), int(i[4])
    text = "%016x " % address
    if rel_addrs and off_w:
        text += "+" + ("%x" % rel).rjust(off_w, "0") + " "
    text += i[2].ljust(mod_w + 1) + i[3].ljust(unit_w + 1)
    if rel_lines:
        text += (str(first) if first > 0 else "").rjust(line_w) + " "
    text += rel_text(i).rjust(rel_w) + " " + i[6]
    out.append(text)
    start, base = int(i[7]), int(i[8])
    if start and i[2] and i[6]:
        value = (address - start) & 0xffffffff
        for part in (i[2], i[3], i[6]):
            value = crc(value, part.lower())
    else:
        value = (address - base) & 0xffffffff
    if n == 0:
        first_sum = combined = value
    else:
        combined = ~zlib.crc32(value.to_bytes(4, "little"), ~combined & 0xffffffff) & 0xffffffff
sys.stdout.write("\r\n".join(out) + "\n%08x %08x" % (first_sum, combined))
)";

__attribute__((noinline)) void captureHere(Recorder& r) {
    CaptureCurrentThread(*r.snapshot, *r.capture);
    asm volatile("" ::: "memory");
}

// Checks the text and checksums against the Python reference. For each item, the checksum is
// seeded with the address minus the function start and then folds in the lowercased module, unit
// and function names by CRC. Without a start, module or function name it is simply the address
// minus the module base. Item values then chain by CRC over their four little-endian bytes.
TEST(StackTracer, TextColumnsAndChecksumsMatchAReference) {
    Recorder r;
    ASSERT_TRUE(TakeAddressSnapshot(*r.snapshot));
    captureHere(r);
    // Three option pairs: neither relative column, both columns, and relative addresses without
    // relative lines.
    for (const auto& [relAddrs, relLines] :
         {std::pair{false, false}, {true, true}, {true, false}}) {
        TTraceOptions options;
        options.showRelAddrs = relAddrs;
        options.showRelLines = relLines;
        TTraceResult result;
        TraceCapturedThread(*r.capture, options, result);
        ASSERT_GT(result.items.size(), 3u);
        std::string input;
        for (const TStackItem& i : result.items) {
            std::ostringstream line;
            // One '|'-separated line per item, with fields in the order the reference reads them
            // as indices 0 to 8.
            line << i.address << "|" << i.relativeAddress << "|" << i.moduleName << "|"
                 << i.unitName << "|" << i.firstNumber << "|" << i.secondNumber << "|"
                 << i.functionName << "|" << i.functionStart << "|" << i.moduleBase << "\n";
            input += line.str();
        }
        char sums[32];
        std::snprintf(sums, sizeof sums, "\n%08x %08x", result.firstChecksum, result.checksum);
        // The reference prints the text, then the first item's checksum and the combined checksum
        // as 8 hex digits each.
        EXPECT_EQ(runPython(kComposeReference, {relAddrs ? "1" : "0", relLines ? "1" : "0"}, input),
                  result.text + sums);
        EXPECT_EQ(result.items.front().functionName, "(anonymous namespace)::captureHere");
        // firstFunctionStart must be the entry of the innermost function, captureHere.
        EXPECT_EQ(result.firstFunctionStart, reinterpret_cast<std::uintptr_t>(&captureHere));
    }
}

// Globals that scanInner fills, so the test can read them after those frames are gone.
TTraceResult rawTrace;
int rawCount = 0;
TDAPreStackItem rawItems;

// The frame chain that confirms the scanned slots needs frames even in an optimised build.
#define KEEPS_FRAME __attribute__((noinline, optimize("no-omit-frame-pointer")))

KEEPS_FRAME void scanInner() {
    const auto fp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // Scans the stack for return addresses, using the frame pointer to confirm slots; the count it
    // returns leaves out the last item.
    rawCount = ScanRawStack(0, 0, fp, rawItems, false, 0);
    TTraceOptions options;
    options.framePointer = fp;
    TraceStack(options, rawTrace);
    asm volatile("" ::: "memory");
}

KEEPS_FRAME void scanOuter() {
    scanInner();
    asm volatile("" ::: "memory");
}

KEEPS_FRAME void scanOutermost() {
    scanOuter();
    asm volatile("" ::: "memory");
}

TEST(StackTracer, RawScanFindsTheCallersWithoutUnwinding) {
    scanOutermost();
    ASSERT_GT(rawCount, 2);
    // The item vector holds one entry more than the returned count.
    EXPECT_EQ(rawItems.size(), static_cast<std::size_t>(rawCount) + 1); // the last is not counted
    // Outermost first; the frame chain confirms the slots it passes.
    const auto confirmed = std::count_if(rawItems.begin(), rawItems.end(),
                                         [](const TPreStackItem& i) { return i.frameConfirmed; });
    EXPECT_GT(confirmed, 2);
    // The scan starts at the tracer's caller and finds its callers in order.
    ASSERT_FALSE(rawTrace.items.empty());
    EXPECT_EQ(rawTrace.items[0].functionName, "(anonymous namespace)::scanInner") << rawTrace.text;
    const std::size_t outer = rawTrace.text.find("(anonymous namespace)::scanOuter");
    EXPECT_NE(outer, std::string::npos) << rawTrace.text;
    EXPECT_LT(outer, rawTrace.text.find("RawScanFindsTheCallersWithoutUnwinding")) << rawTrace.text;

    // Hiding entries without a line keeps the ones the frame chain vouches for.
    TTraceOptions hiding;
    hiding.hideUglyItems = true;
    hiding.framePointer = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // A fixed outermost address is appended as the last item. Using the asm probe, which has no
    // line, shows that it survives hideUglyItems.
    hiding.outermostAddress = reinterpret_cast<std::uintptr_t>(&tracerAsmProbe);
    TTraceResult hidden;
    TraceStack(hiding, hidden);
    EXPECT_EQ(hidden.text.find("testing::Test::Run"), std::string::npos) << hidden.text;
    EXPECT_NE(hidden.text.find("RawScanFindsTheCallersWithoutUnwinding"), std::string::npos);
    // The fixed outermost address comes last, whatever the filters say.
    ASSERT_FALSE(hidden.items.empty());
    EXPECT_EQ(hidden.items.back().functionName, "tracerAsmProbe") << hidden.text;

    // A stop value ends the scan at its slot.
    TDAPreStackItem stopped;
    // The address of a middle item becomes the stop value, so the scan ends at that slot and finds
    // fewer items.
    const std::uintptr_t stop = rawItems[rawItems.size() / 2].address;
    ScanRawStack(0, 0, 0, stopped, true, stop);
    EXPECT_LT(stopped.size(), rawItems.size());
}

struct TracedThread {
    bool captured = false;
    std::string checksum;
    std::vector<std::string> lines;
};

struct SubjectReport {
    int hopCallLine = 0;
    int brokenACallLine = 0;
    std::map<int, TracedThread> threads;
};

// Reads the header words and the two call lines, then per thread a word, the thread id, a captured
// flag and the checksum. The rest of that line is dropped, and the thread's trace lines follow
// until "end", each cut at its first CR.
SubjectReport readSubjectReport(const std::string& path) {
    SubjectReport report;
    std::ifstream in(path);
    std::string word, line;
    in >> word >> report.hopCallLine >> word >> report.brokenACallLine;
    int tid = 0, captured = 0;
    while (in >> word >> tid >> captured) {
        TracedThread& t = report.threads[tid];
        t.captured = captured != 0;
        in >> t.checksum;
        std::getline(in, line);
        while (std::getline(in, line) && line != "end") {
            t.lines.push_back(line.substr(0, line.find('\r')));
        }
    }
    return report;
}

// "address module unit line function" of the trace line that names the function (whose name
// may hold blanks).
int traceLineOf(const TracedThread& t, const std::string& function) {
    // The fourth word is the line number. The name must end the line right after "::", so only
    // namespaced functions match, and -1 means no line named the function.
    for (const std::string& line : t.lines) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (w.size() >= 5 && line.ends_with("::" + function)) {
            return std::stoi(w[3]);
        }
    }
    return -1;
}

// Per thread id, the line number gdb gives each frame's function.
std::map<int, std::map<std::string, int>> gdbStacks(const std::string& output) {
    std::map<int, std::map<std::string, int>> stacks;
    for (const auto& [tid, frames] : gdbFrameLines(output)) {
        for (const std::string& line : frames) {
            const std::size_t at = line.rfind(" at ");
            for (const char* function : {"subjectA", "subjectB", "subjectC"}) {
                // An optimised build's debug information leaves out the namespace.
                const bool named =
                    line.find(std::string("::") + function + " (") != std::string::npos ||
                    line.find(std::string(" in ") + function + " (") != std::string::npos;
                if (named && at != std::string::npos) {
                    // The number after the last ':' of gdb's "at file:line".
                    stacks[tid][function] = std::stoi(line.substr(line.rfind(':') + 1));
                }
            }
        }
    }
    return stacks;
}

TEST(StackTracer, ParkedThreadsMatchTheDebugger) {
    QTemporaryDir dir;
    const std::string out = dir.filePath("traces.txt").toStdString();
    // gdb runs the subject with the output path, passes signal 38 through without stopping or
    // printing, and after the run stops prints the backtrace of every thread.
    const std::string gdb =
        runTool("gdb", {"-batch", "-nx", "-ex", "handle SIG38 nostop noprint pass", "-ex", "run",
                        "-ex", "thread apply all bt", "--args", TAMBERLY_STACK_SUBJECT,
                        QString::fromStdString(out)});
    if (gdb.find("ptrace") != std::string::npos && gdb.find("not permitted") != std::string::npos) {
        GTEST_SKIP() << "this machine does not let the debugger trace: " << gdb;
    }
    const SubjectReport report = readSubjectReport(out);
    const auto stacks = gdbStacks(gdb);
    // The subject reports four threads.
    ASSERT_EQ(report.threads.size(), 4u) << gdb;
    int compared = 0;
    for (const auto& [tid, thread] : report.threads) {
        EXPECT_TRUE(thread.captured);
        const auto& expected = stacks.at(tid);
        // A thread whose gdb backtrace lacks subjectA is the broken one: gdb stopped in a routine
        // without frame information.
        const bool broken = !expected.count("subjectA");
        if (broken) {
            // The debugger stops at the routine without frame information; the stack scan
            // goes on to the callers.
            EXPECT_EQ(traceLineOf(thread, "subjectC"), expected.at("subjectC"));
            EXPECT_EQ(traceLineOf(thread, "subjectB"), report.hopCallLine);
            EXPECT_EQ(traceLineOf(thread, "subjectA"), report.brokenACallLine);
            continue;
        }
        for (const char* function : {"subjectC", "subjectB", "subjectA"}) {
            EXPECT_EQ(traceLineOf(thread, function), expected.at(function)) << function;
        }
        ++compared;
    }
    // Three threads must match gdb in full; the fourth is the broken one, checked against the
    // subject's own call lines.
    EXPECT_EQ(compared, 3);
}

TEST(StackTracer, StrippedProgramKeepsItsMapAndChecksumsSurviveRelocation) {
    QTemporaryDir dir;
    const QString stripped = dir.filePath("stripped_subject");
    ASSERT_TRUE(QFile::copy(TAMBERLY_STACK_SUBJECT, stripped));
    runTool("strip", {"--strip-all", stripped});
    // The .qelres.QEL.EXCEPT section survives strip --strip-all, while the symbol table no longer
    // names subjectC.
    EXPECT_NE(runTool("readelf", {"-S", "-W", stripped}).find(".qelres.QEL.EXCEPT"),
              std::string::npos);
    EXPECT_EQ(runTool("readelf", {"-s", "-W", stripped}).find("subjectC"), std::string::npos);
    std::vector<std::string> checksums[2];
    for (int run = 0; run < 2; ++run) {
        const std::string out = dir.filePath("run" + QString::number(run)).toStdString();
        // The stripped copy runs twice with --no-stop. Checksums are sorted before comparing,
        // since thread order in a report can differ between runs.
        runTool(stripped, {QString::fromStdString(out), "--no-stop"});
        const SubjectReport report = readSubjectReport(out);
        for (const auto& [tid, thread] : report.threads) {
            EXPECT_GT(traceLineOf(thread, "subjectC"), 0);
            checksums[run].push_back(thread.checksum);
        }
        std::sort(checksums[run].begin(), checksums[run].end());
    }
    // Equal checksums across two separate runs show the values do not depend on the addresses the
    // program was loaded at.
    EXPECT_EQ(checksums[0], checksums[1]);
    // The listing's call targets are named from the map alone.
    std::ifstream listing(dir.filePath("run0.listing").toStdString());
    std::string listed;
    bool callNamed = false;
    for (std::string line; std::getline(listing, line);) {
        line = line.substr(0, line.find('\r'));
        listed += line + "\n";
        // A call line whose target is named subjectB shows that names come from the section, since
        // the symbol table is gone.
        callNamed =
            callNamed || (line.find(" call ") != std::string::npos && line.ends_with("subjectB"));
    }
    EXPECT_TRUE(callNamed) << listed;
}

} // namespace
