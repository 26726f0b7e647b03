/*
 * Tests of the live stack tracer. They capture another thread's registers and trace its stack,
 * read a module's minimal map identity from registered settings, and run a separate subject
 * program whose report is compared with gdb's backtraces and with addr2line. readSubjectReport
 * parses the subject's output: a first line of three labelled values (rip, rsp, rip offset), a
 * header of "key: value" lines up to a blank line, then sections, each opened by a title line.
 * namedLines and gdbStacks reduce the report's lines and gdb's listing to maps from subject
 * function to source line, so the two can be compared directly.
 */
#include "crashreport/report/LiveStackTracer.h"

#include "../toolkit/OutsideTools.h"
#include "SettingsStream.h"
#include "crashreport/settings/ModuleSettings.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// What the failing subject wrote: the context's values and its bug report by sections.
struct SubjectRun {
    std::string rip;
    std::string rsp;
    std::string ripOffset;
    std::map<std::string, std::string> header;
    std::vector<std::pair<std::string, std::vector<std::string>>> sections; // in report order
};

SubjectRun readSubjectReport(const std::string& path) {
    SubjectRun run;
    std::ifstream in(path);
    std::string word, line;
    in >> word >> run.rip >> word >> run.rsp >> word >> run.ripOffset;
    // Consumes the rest of the first line, so the header starts on the next line.
    std::getline(in, line);
    bool inHeader = true;
    while (std::getline(in, line)) {
        // Cuts at the carriage return, so CR LF lines compare like plain lines.
        line = line.substr(0, line.find('\r'));
        if (line.empty()) {
            inHeader = false;
        } else if (inHeader) {
            const auto colon = line.find(": ");
            std::string key = line.substr(0, colon);
            // Strips blanks that pad the key before its colon, so "callstack crc   : $1A" gives
            // the key "callstack crc".
            key.erase(key.find_last_not_of(' ') + 1);
            run.header[key] = colon == std::string::npos ? "" : line.substr(colon + 2);
        } else if (run.sections.empty() || line.back() == ':') {
            run.sections.push_back({line.substr(0, line.size() - 1), {}});
        } else {
            run.sections.back().second.push_back(line);
        }
    }
    return run;
}

// Runs the subject through `launcher` (a program and its first arguments).
SubjectRun runSubject(QStringList launcher, const QString& out) {
    // The launcher's first entry is the program to run; the remaining entries are its arguments,
    // followed by the subject and the output path.
    const QString program = launcher.takeFirst();
    runTool(program, launcher << TAMBERLY_REPORT_SUBJECT << out);
    return readSubjectReport(out.toStdString());
}

const std::vector<std::string>& sectionLines(const SubjectRun& run, const std::string& title) {
    // A static empty list, so that the returned reference stays valid when no section has the
    // title.
    static const std::vector<std::string> none;
    for (const auto& [name, lines] : run.sections) {
        if (name == title) {
            return lines;
        }
    }
    return none;
}

const std::vector<std::string> subjectFunctions{"workerA",   "workerB",   "workerC",
                                                "failInner", "failOuter", "main"};

// Per function of the subject, the line of its stack line: "address +offset module unit line
// +relative function", the function's name with the blank of "(anonymous namespace)".
std::map<std::string, int> namedLines(const std::vector<std::string>& stackLines) {
    std::map<std::string, int> lines;
    for (const std::string& text : stackLines) {
        std::istringstream words(text);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        // The function is the text after the last ':' of the last word. An "(anonymous
        // namespace)::workerA" frame splits into two words, and this still yields "workerA".
        const std::string function = w.empty() ? "" : w.back().substr(w.back().rfind(':') + 1);
        if (w.size() >= 7 && w[3] == "ReportSubject.cpp" &&
            std::find(subjectFunctions.begin(), subjectFunctions.end(), function) !=
                subjectFunctions.end()) {
            lines[function] = std::stoi(w[4]);
        }
    }
    return lines;
}

// Per thread id, the line gdb gives each function of the subject.
std::map<int, std::map<std::string, int>> gdbStacks(const std::string& output) {
    std::map<int, std::map<std::string, int>> stacks;
    for (const auto& [tid, frames] : gdbFrameLines(output)) {
        for (const std::string& line : frames) {
            const std::size_t at = line.rfind("ReportSubject.cpp:");
            for (const std::string& function : subjectFunctions) {
                if (at != std::string::npos && gdbFrameIs(line, function)) {
                    // The offset 18 is the length of "ReportSubject.cpp:", so stoi reads the line
                    // number that follows it.
                    stacks[tid][function] = std::stoi(line.substr(at + 18));
                }
            }
        }
    }
    return stacks;
}

std::string sectionTitleOf(int tid, int mainTid) {
    if (tid == mainTid) {
        return "main thread";
    }
    std::ostringstream title;
    // Other threads are titled by their id in hexadecimal; for example, tid 4660 gives "thread
    // $1234".
    title << "thread $" << std::hex << tid;
    return title.str();
}

std::atomic<bool> stopWaiting{false};

// noinline keeps this function as its own frame, so the traced stack can name "::waitHere". The id
// is published before the loop, so the test knows the thread is inside it.
__attribute__((noinline)) void waitHere(std::atomic<TThreadId>& id) {
    id = CurrentThreadId();
    while (!stopWaiting) {
        usleep(1000);
    }
    asm volatile("" ::: "memory");
}

TEST(LiveStackTracer, CapturesAThreadThatAnswersAndNoOther) {
    stopWaiting = false;
    std::atomic<TThreadId> answering{0}, blocking{0};
    std::thread answer(waitHere, std::ref(answering));
    std::thread block([&blocking] {
        sigset_t set;
        sigemptyset(&set);
        // Blocking the park signal means this thread can never answer a capture request.
        sigaddset(&set, ThreadParkSignal());
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        waitHere(blocking);
    });
    // Captures start only after both threads have published their ids.
    while (!answering || !blocking) {
        usleep(1000);
    }
    TLiveStackTracer tracer;
    const auto registers = tracer.CaptureThread(answering);
    const auto blocked = tracer.CaptureThread(blocking);
    const auto self = tracer.CaptureThread(CurrentThreadId());
    const TThreadStack stack = tracer.TraceThread(answering, registers ? &*registers : nullptr);
    // Released only after capturing and tracing, so the answering thread is still in waitHere
    // while it is traced.
    stopWaiting = true;
    answer.join();
    block.join();

    EXPECT_FALSE(blocked);
    // Capturing the calling thread itself gives no registers, just as a thread that blocks the
    // signal does.
    EXPECT_FALSE(self);
    ASSERT_TRUE(registers);
    EXPECT_NE(registers->InstructionPointer(), 0u);
    EXPECT_TRUE(stack.traced);
    EXPECT_NE(stack.text.find("::waitHere\r\n"), std::string::npos) << stack.text;
    // Frame lines are joined by CR LF with no line break after the last, so the frame count is one
    // more than the number of '\n' characters.
    EXPECT_EQ(stack.frames.size(),
              static_cast<std::size_t>(std::count(stack.text.begin(), stack.text.end(), '\n') + 1));
    EXPECT_TRUE(stack.countsForCrc);
    // Nothing is kept for a thread that did not answer.
    EXPECT_FALSE(tracer.TraceThread(blocking, nullptr).traced);
}

TEST(LiveStackTracer, MinimalMapIdentityComesFromTheModulesSettings) {
    // A library's own settings, so that the program's main settings stay as they are.
    const auto inLibrary = reinterpret_cast<std::uintptr_t>(&std::fflush);
    std::uintptr_t library = 0;
    std::string fileName;
    ASSERT_TRUE(GetModuleOfAddress(inLibrary, library, fileName));
    const std::string identity = "$0000002a, $12345678, $9abcdef0";
    // The settings are registered under the module base of the C library holding fflush, and are
    // unregistered straight after reading, so the later query sees no identity.
    RegisterSettingsResource(library, SettingsStream().Short("MinDebugInfo", identity).End());
    const std::string configured = MinimalMapIdOfModule(inLibrary);
    UnregisterSettingsResource(library);
    EXPECT_EQ(configured, identity);
    EXPECT_EQ(MinimalMapIdOfModule(inLibrary), "");
}

TEST(LiveStackTracer, ReportNamesEveryThreadAsTheDebuggerDoes) {
    QTemporaryDir dir;
    const QString out = dir.filePath("report.txt");
    // gdb stops at the fault, lists every stack, then passes the fault on to the handler.
    const std::string listing = runTool(
        "gdb", {"-batch", "-nx", "-ex", "handle SIG38 nostop noprint pass", "-ex", "run", "-ex",
                "thread apply all bt", "-ex", "continue", "--args", TAMBERLY_REPORT_SUBJECT, out});
    // Where ptrace is refused, gdb cannot run the subject, so the test is skipped.
    if (listing.find("ptrace") != std::string::npos &&
        listing.find("not permitted") != std::string::npos) {
        GTEST_SKIP() << "this machine does not let the debugger trace: " << listing;
    }
    const SubjectRun run = readSubjectReport(out.toStdString());
    const auto stacks = gdbStacks(listing);
    // The subject's five threads must all appear in gdb's listing.
    ASSERT_EQ(stacks.size(), 5u) << listing;
    ASSERT_GE(run.sections.size(), 5u);
    // Not the lowest id: thread ids wrap around on a busy machine.
    int mainTid = 0;
    int failingTid = 0;
    for (const auto& [tid, functions] : stacks) {
        // Threads are told apart by the functions they hold: main marks the main thread and
        // failInner the failing one.
        mainTid = functions.count("main") ? tid : mainTid;
        failingTid = functions.count("failInner") ? tid : failingTid;
    }
    // The failing thread comes first although it was started last.
    EXPECT_EQ(run.sections.front().first, sectionTitleOf(failingTid, mainTid));
    for (const auto& [tid, expected] : stacks) {
        const std::string title = sectionTitleOf(tid, mainTid);
        // For every thread, the report's section must give each subject function the same line
        // that gdb gives.
        EXPECT_EQ(namedLines(sectionLines(run, title)), expected) << title << "\n" << listing;
    }
}

TEST(LiveStackTracer, ChecksumsAndContextSurviveOtherLoadAddresses) {
    QTemporaryDir dir;
    // One run without address randomisation, one with it.
    const SubjectRun fixed = runSubject({"setarch", "x86_64", "-R"}, dir.filePath("fixed.txt"));
    const SubjectRun moved = runSubject({"env"}, dir.filePath("moved.txt"));
    ASSERT_FALSE(fixed.sections.empty());
    ASSERT_FALSE(moved.sections.empty());
    ASSERT_NE(fixed.rip, moved.rip) << "the program was loaded at the same address twice";
    // Only absolute addresses differ between the runs: the offset of the instruction pointer and
    // the stack checksum must match.
    EXPECT_EQ(fixed.ripOffset, moved.ripOffset);
    EXPECT_EQ(fixed.header.at("callstack crc"), moved.header.at("callstack crc"));
    EXPECT_NE(fixed.header.at("callstack crc").find("$"), std::string::npos);

    for (const SubjectRun* run : {&fixed, &moved}) {
        const auto& registers = sectionLines(*run, "cpu registers");
        EXPECT_NE(std::find(registers.begin(), registers.end(), "rip = " + run->rip),
                  registers.end());
        EXPECT_NE(std::find(registers.begin(), registers.end(), "rsp = " + run->rsp),
                  registers.end());
        const auto& dump = sectionLines(*run, "stack dump");
        ASSERT_FALSE(dump.empty());
        // The stack dump starts at the stack pointer, followed by two blanks.
        EXPECT_TRUE(dump.front().starts_with(run->rsp + "  ")) << dump.front();
        // The failing thread's first line is the faulting instruction, as addr2line names it.
        const std::string& first = run->sections.front().second.front();
        EXPECT_TRUE(first.starts_with(run->rip)) << first;
        // addr2line resolves the module-relative offset, printing the demangled function on one
        // line and file:line on the next.
        const std::string where =
            runTool("addr2line", {"-f", "-C", "-e", TAMBERLY_REPORT_SUBJECT,
                                  QString::fromStdString("0x" + run->ripOffset)});
        std::istringstream answer(where);
        std::string function, fileLine;
        std::getline(answer, function);
        std::getline(answer, fileLine);
        EXPECT_EQ(function, "(anonymous namespace)::failInner(int volatile*)");
        const int line = std::stoi(fileLine.substr(fileLine.rfind(':') + 1));
        // The report's first line must resolve to the same function and source line as addr2line
        // gives.
        EXPECT_EQ(namedLines({first}), (std::map<std::string, int>{{"failInner", line}}));
        EXPECT_NE(sectionLines(*run, "disassembling").size(), 0u);
    }
}

} // namespace
