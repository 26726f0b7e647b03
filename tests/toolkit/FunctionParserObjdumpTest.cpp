/*
 * Checks the function parser against objdump's disassembly, both on this test program and on
 * functions of the system libraries loaded into the process. Two fixtures give known shapes: a
 * dense optimised switch with one throwing case, and a try block with a typed handler, a catch-all
 * and a string to destroy. OwnCode disassembles the whole program file once per suite into a
 * static map keyed by file address. LibraryCode runs objdump only over the span that one parse
 * reached. expectObjdumpAgreement subtracts the module's handle from each parsed address to find
 * the matching objdump instruction.
 */
#include "ObjdumpReader.h"
#include "crashreport/toolkit/disasm/FunctionParser.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>

// A dense switch, compiled optimised so that it becomes a table of relative offsets, with a
// throw on one path so that a no-return call ends it.
extern "C" __attribute__((noinline, optimize("O2"))) int tamberlySwitchFixture(int k, int v) {
    // Cases 0 to 7 give the eight table targets the switch test expects. Case 6 throws, so the
    // parse must hold a call marked noReturn.
    switch (k) {
    case 0:
        return v + 11;
    case 1:
        return v * 7;
    case 2:
        return v - 3;
    case 3:
        return v ^ 0x55;
    case 4:
        return v << 2;
    case 5:
        return v / 3;
    case 6:
        throw std::runtime_error("six");
    case 7:
        return v | 0x100;
    default:
        return -1;
    }
}

// The empty asm takes the argument as an input, so neither the call nor its argument can be
// optimised away. Each handler therefore keeps one distinct call here, and the landing-pad test
// counts two.
extern "C" __attribute__((noinline)) void tamberlyCatchMarker(int which) {
    asm volatile("" ::"r"(which));
}

// Two typed handlers and a destructor to run: the code of the handlers is reached only
// through the unwinder's landing pads.
extern "C" __attribute__((noinline)) int tamberlyTryFixture(int k) {
    try {
        // The string is alive when the throw happens, so unwinding must run its destructor. That
        // is the cleanup pad the test expects.
        const std::string label(static_cast<std::size_t>(k) + 20, 'x');
        if (k > 3) {
            throw std::runtime_error(label);
        }
        return static_cast<int>(label.size());
    } catch (const std::runtime_error&) {
        tamberlyCatchMarker(1);
        return -1;
    } catch (...) {
        tamberlyCatchMarker(2);
        return -2;
    }
}

namespace {

using ObjdumpMap = std::map<std::uint64_t, ObjdumpInstruction>;

// Every instruction the parse reached is one of objdump's, and the direct calls agree; the
// objdump addresses are the file's, handle the module's load bias.
void expectObjdumpAgreement(const TFunctionInfo& info, std::uintptr_t handle,
                            const ObjdumpMap& theirs) {
    for (const TCodeArea& area : info.areas) {
        // Area ends are inclusive. Stepping by objdump's own lengths means an area that starts or
        // splits inside an instruction misses the lookup. The ASSERT then fails and returns from
        // this helper.
        for (std::uintptr_t at = area.start; at <= area.end;) {
            const auto found = theirs.find(at - handle);
            ASSERT_NE(found, theirs.end())
                << "no objdump instruction at " << std::hex << at - handle;
            at += found->second.length;
        }
    }
    for (const TCallSite& call : info.calls) {
        const auto found = theirs.find(call.address - handle);
        ASSERT_NE(found, theirs.end());
        // A call whose text holds '[' goes through memory, so there is no operand address to
        // compare. A zero target is skipped as well.
        if (call.target != 0 && found->second.text.find('[') == std::string::npos) {
            EXPECT_EQ(call.target - handle, branchOperand(found->second.text))
                << found->second.text;
        }
    }
}

// The instructions of a parse, decoded again.
std::vector<TInstruction> instructionsOf(const TFunctionInfo& info) {
    std::vector<TInstruction> result;
    for (const TCodeArea& area : info.areas) {
        // This walk uses the same inclusive end as above, but it advances by the decoder's own
        // next address instead of objdump's length.
        for (std::uintptr_t at = area.start; at <= area.end;) {
            TInstruction ins;
            DecodeInstruction(at, ins);
            result.push_back(ins);
            at = ins.next;
        }
    }
    return result;
}

bool holdsMnemonic(const TFunctionInfo& info, const std::string& mnemonic) {
    for (const TInstruction& ins : instructionsOf(info)) {
        if (InstructionMnemonic(ins) == mnemonic) {
            return true;
        }
    }
    return false;
}

class OwnCode : public ::testing::Test {
protected:
    // Both statics are created here and freed in TearDownTestSuite. Tests reach objdump's reading
    // only through expectAgreement and theirs.
    static void SetUpTestSuite() {
        self = new TModuleInfo(MainProgramModule());
        theirs = new std::map<std::uint64_t, ObjdumpInstruction>(
            parseObjdump(runTool("objdump", {"-d", "-M", "intel", "--insn-width=16",
                                             QString::fromStdString(self->fileName)})));
    }
    static void TearDownTestSuite() {
        delete theirs;
        delete self;
    }

    static void expectAgreement(const TFunctionInfo& info) {
        expectObjdumpAgreement(info, self->handle, *theirs);
    }

    static TModuleInfo* self;
    static std::map<std::uint64_t, ObjdumpInstruction>* theirs;
};

// These stay null outside SetUpTestSuite and TearDownTestSuite, so a test may use them only while
// its suite runs.
TModuleInfo* OwnCode::self = nullptr;
std::map<std::uint64_t, ObjdumpInstruction>* OwnCode::theirs = nullptr;

TEST_F(OwnCode, SwitchWithRelativeJumpTable) {
    const auto entry = reinterpret_cast<std::uintptr_t>(&tamberlySwitchFixture);
    TFunctionInfo info;
    ASSERT_TRUE(ParseFunctionInfo(entry, info)) << info.errorText;
    ASSERT_EQ(info.caseTables.size(), 1u);
    EXPECT_EQ(info.caseTables[0].targets.size(), 8u);
    // Targets are runtime addresses. After the handle is subtracted, each one must begin an
    // instruction in objdump's reading.
    for (std::uintptr_t target : info.caseTables[0].targets) {
        EXPECT_TRUE(theirs->contains(target - self->handle));
    }
    expectAgreement(info);
    bool throws = false;
    for (const TCallSite& call : info.calls) {
        throws = throws || call.noReturn;
    }
    EXPECT_TRUE(throws);

    TListingOptions listing;
    // The entry itself is passed as the second address. The listing opens with a "public" line for
    // the exported name, and lines end in \r\n.
    const std::string text = ParseFunction(entry, entry, info, listing);
    EXPECT_TRUE(text.starts_with("public tamberlySwitchFixture\r\n")) << text;
    EXPECT_NE(text.find("  ; case jump table\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("__cxa_throw@plt"), std::string::npos) << text;
}

TEST_F(OwnCode, LandingPadsAndTheirHandlers) {
    const auto entry = reinterpret_cast<std::uintptr_t>(&tamberlyTryFixture);
    TFunctionInfo info;
    ASSERT_TRUE(ParseFunctionInfo(entry, info)) << info.errorText;
    expectAgreement(info);
    std::set<std::string> caught;
    bool cleanup = false;
    for (const TLandingPad& pad : info.landingPads) {
        caught.insert(pad.catches.begin(), pad.catches.end());
        cleanup = cleanup || pad.cleanup;
        EXPECT_LT(pad.tryStart, pad.tryEnd);
    }
    EXPECT_TRUE(caught.contains("std::runtime_error"));
    // An empty catch name stands for catch (...).
    EXPECT_TRUE(caught.contains("")) << "catch (...)";
    EXPECT_TRUE(cleanup) << "the string's destructor";
    int markers = 0;
    for (const TCallSite& call : info.calls) {
        // Only calls that resolved to the marker count. Each of the two handlers makes exactly
        // one, so the count must be 2.
        markers += call.target == reinterpret_cast<std::uintptr_t>(&tamberlyCatchMarker);
    }
    EXPECT_EQ(markers, 2);

    TListingOptions listing;
    const std::string text = ParseFunction(entry, 0, info, listing);
    EXPECT_NE(text.find("  on std::runtime_error do loc_"), std::string::npos) << text;
    EXPECT_NE(text.find("  else loc_"), std::string::npos) << text;
}

TEST_F(OwnCode, SampleOfFunctionsAgreesWithObjdump) {
    std::istringstream lines(
        runTool("nm", {"-S", "--defined-only", QString::fromStdString(self->fileName)}));
    std::string line;
    int parsed = 0;
    int index = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string address, size, type, name;
        // nm -S prints address, size, type and name. Only t/T symbols without ".cold" are taken.
        // Because of short-circuiting, index grows only for symbols that pass the earlier checks,
        // so the qualifying symbols numbered 0, 8, 16 and so on are sampled.
        if (!(words >> address >> size >> type >> name) || (type != "t" && type != "T") ||
            name.find(".cold") != std::string::npos || index++ % 8 != 0) {
            continue;
        }
        TFunctionInfo info;
        // nm gives file addresses, so adding the handle gives the address in the running process.
        const std::uintptr_t entry = self->handle + std::stoull(address, nullptr, 16);
        EXPECT_TRUE(ParseFunctionInfo(entry, info)) << name << ": " << info.errorText;
        expectAgreement(info);
        ++parsed;
    }
    // More than 100 parsed means at least 101 were sampled, which needs at least 801 qualifying
    // symbols.
    EXPECT_GT(parsed, 100);
}

// Functions of the libraries this program runs on, found by name in the running process, as
// a user's crash would meet them.
class LibraryCode : public ::testing::Test {
protected:
    struct Parsed {
        TFunctionInfo info;
        TModuleInfo module;
        ObjdumpMap theirs; // objdump's reading of the function's extent in the file
    };

    // The highest inclusive area end becomes last. objdump then runs from entry up to last + 1,
    // with both addresses turned into file offsets by subtracting the module's handle. EXPECT
    // rather than ASSERT lets the function still return a Parsed when a lookup fails.
    static Parsed parse(std::uintptr_t entry) {
        Parsed p;
        EXPECT_TRUE(FindModuleOfAddress(entry, p.module));
        EXPECT_TRUE(ParseFunctionInfo(entry, p.info)) << p.info.errorText;
        std::uintptr_t last = entry;
        for (const TCodeArea& area : p.info.areas) {
            last = std::max(last, area.end);
        }
        const auto hex = [&](std::uintptr_t a) { return QString::number(a - p.module.handle, 16); };
        p.theirs = parseObjdump(runTool("objdump", {"-d", "-M", "intel", "--insn-width=16",
                                                    "--start-address=0x" + hex(entry),
                                                    "--stop-address=0x" + hex(last + 1),
                                                    QString::fromStdString(p.module.fileName)}));
        return p;
    }

    // Looked up in the library itself: a sanitizer build puts interceptors in front of some.
    static std::uintptr_t symbol(const char* library, const char* name) {
        // RTLD_NOLOAD returns a handle only for a library that is already loaded, and the later
        // dlclose drops the reference this dlopen added. dlsym on that handle then searches that
        // library, not the process's global order.
        void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr) << library;
        const auto address =
            reinterpret_cast<std::uintptr_t>(handle ? ::dlsym(handle, name) : nullptr);
        if (handle) {
            ::dlclose(handle);
        }
        return address;
    }
};

// The mutex lock hands over to the lock-elision routine with a tail jump; that routine opens a
// transaction (xbegin) and aborts it (xabort).
TEST_F(LibraryCode, LockElisionBehindTheMutexLock) {
    const std::uintptr_t lock = symbol("libc.so.6", "pthread_mutex_lock");
    ASSERT_NE(lock, 0u);
    const Parsed mutex = parse(lock);
    int elisions = 0;
    for (const TCallSite& call : mutex.info.calls) {
        // Only tail calls with a resolved target are followed. Each callee gets its own parse and
        // its own objdump range.
        if (!call.tailCall || call.target == 0) {
            continue;
        }
        const Parsed callee = parse(call.target);
        if (holdsMnemonic(callee.info, "xbegin")) {
            ++elisions;
            EXPECT_TRUE(callee.info.valid) << callee.info.errorText;
            EXPECT_TRUE(holdsMnemonic(callee.info, "xabort"));
            expectObjdumpAgreement(callee.info, callee.module.handle, callee.theirs);
        }
    }
    EXPECT_GE(elisions, 1);
}

// The random device's entropy query takes the address of a helper that reads the processor's
// random-number generator.
TEST_F(LibraryCode, RandomNumberHelperOfTheRandomDevice) {
    const std::uintptr_t entropy =
        symbol("libstdc++.so.6", "_ZNKSt13random_device13_M_getentropyEv");
    ASSERT_NE(entropy, 0u);
    const Parsed device = parse(entropy);
    int helpers = 0;
    for (const TInstruction& ins : instructionsOf(device.info)) {
        // Opcode 0x8D is lea. With a known operand that points into code, it takes the address of
        // code, which here is the helper's address being loaded.
        if (ins.opcode != 0x8D || !ins.memoryAddressKnown || !IsCodeAddress(ins.memoryAddress)) {
            continue;
        }
        const Parsed helper = parse(ins.memoryAddress);
        if (holdsMnemonic(helper.info, "rdseed") || holdsMnemonic(helper.info, "rdrand")) {
            ++helpers;
            EXPECT_TRUE(helper.info.valid) << helper.info.errorText;
            expectObjdumpAgreement(helper.info, helper.module.handle, helper.theirs);
        }
    }
    EXPECT_GE(helpers, 1);
}

// C library functions that end in a call of a fatal-error routine (or of another function that
// does not return) and are followed directly by the next function: the walk stops at the call
// or at the end of the function's own symbol.
TEST_F(LibraryCode, WalksStopAtFatalCallsAndAtTheirSymbolsEnd) {
    // The flag says whether the function calls a fatal-error routine. For those, some call in the
    // parse must be marked noReturn.
    const std::pair<const char*, bool> functions[] = {{"__strcpy_chk", true},
                                                      {"__read_chk", true},
                                                      {"__open_2", true},
                                                      {"closefrom", false},
                                                      {"exit", false},
                                                      {"__assert_fail", false},
                                                      {"pthread_setcancelstate", false},
                                                      {"__libc_calloc", false}};
    for (const auto& [name, callsFatalRoutine] : functions) {
        SCOPED_TRACE(name);
        const std::uintptr_t entry = symbol("libc.so.6", name);
        ASSERT_NE(entry, 0u);
        const Parsed p = parse(entry);
        std::uintptr_t start = 0;
        std::uintptr_t size = 0;
        ASSERT_TRUE(FindSymbolExtent(entry, start, size));
        EXPECT_TRUE(p.info.valid) << p.info.errorText;
        for (const TCodeArea& area : p.info.areas) {
            // Only areas that start inside the symbol are held to its end. Area ends are
            // inclusive, so end must be below start + size.
            if (area.start >= start && area.start < start + size) {
                EXPECT_LT(area.end, start + size) << std::hex << area.start;
            }
        }
        expectObjdumpAgreement(p.info, p.module.handle, p.theirs);
        if (callsFatalRoutine) {
            bool ended = false;
            for (const TCallSite& call : p.info.calls) {
                ended = ended || call.noReturn;
            }
            EXPECT_TRUE(ended) << "the call of the fatal-error routine ends the walk";
        }
    }
}

// The time parser's format switch is bounded by a byte compare (cmp al, $54; ja): 85 cases,
// each at an instruction of the function.
TEST_F(LibraryCode, LargeSwitchBoundedByAByteCompare) {
    const std::uintptr_t entry =
        symbol("libstdc++.so.6",
               "_ZNKSt8time_getIcSt19istreambuf_iteratorIcSt11char_traitsIcEEE21_M_extract_via_"
               "formatES3_S3_RSt8ios_baseRSt12_Ios_IostateP2tmPKcRSt16__time_get_state");
    ASSERT_NE(entry, 0u);
    const Parsed p = parse(entry);
    std::uintptr_t start = 0;
    std::uintptr_t size = 0;
    ASSERT_TRUE(FindSymbolExtent(entry, start, size));
    std::size_t largest = 0;
    for (const TCaseTable& table : p.info.caseTables) {
        largest = std::max(largest, table.targets.size());
        for (std::uintptr_t target : table.targets) {
            // Each of the 85 targets must lie inside the symbol's extent and start an instruction
            // in objdump's reading.
            EXPECT_TRUE(target >= start && target < start + size);
            EXPECT_TRUE(p.theirs.contains(target - p.module.handle));
        }
    }
    EXPECT_EQ(largest, 85u);
    expectObjdumpAgreement(p.info, p.module.handle, p.theirs);
    for (const TCodeArea& area : p.info.areas) {
        // Areas flagged kAreaSeparatePart in their first flag are exempt. Every other area must
        // end inside the function's own symbol.
        if (!(area.flags[0] & kAreaSeparatePart)) {
            EXPECT_LT(area.end, start + size) << "ran on past the function's own symbol";
        }
    }
}

} // namespace
