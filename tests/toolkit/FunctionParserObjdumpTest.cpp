#include "ObjdumpReader.h"
#include "crashreport/toolkit/FunctionParser.h"
#include "crashreport/toolkit/ModuleInfo.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>

// A dense switch, compiled optimised so that it becomes a table of relative offsets, with a
// throw on one path so that a no-return call ends it.
extern "C" __attribute__((noinline, optimize("O2"))) int tamberlySwitchFixture(int k, int v) {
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

extern "C" __attribute__((noinline)) void tamberlyCatchMarker(int which) {
    asm volatile("" ::"r"(which));
}

// Two typed handlers and a destructor to run: the code of the handlers is reached only
// through the unwinder's landing pads.
extern "C" __attribute__((noinline)) int tamberlyTryFixture(int k) {
    try {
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

class OwnCode : public ::testing::Test {
protected:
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

    // Every instruction the parse reached is one of objdump's, and the calls agree.
    static void expectAgreement(const TFunctionInfo& info) {
        for (const TCodeArea& area : info.areas) {
            for (std::uintptr_t at = area.start; at <= area.end;) {
                const auto found = theirs->find(at - self->handle);
                ASSERT_NE(found, theirs->end())
                    << "no objdump instruction at " << std::hex << at - self->handle;
                at += found->second.length;
            }
        }
        for (const TCallSite& call : info.calls) {
            const auto found = theirs->find(call.address - self->handle);
            ASSERT_NE(found, theirs->end());
            if (call.target != 0 && found->second.text.find('[') == std::string::npos) {
                EXPECT_EQ(call.target - self->handle, branchOperand(found->second.text))
                    << found->second.text;
            }
        }
    }

    static TModuleInfo* self;
    static std::map<std::uint64_t, ObjdumpInstruction>* theirs;
};

TModuleInfo* OwnCode::self = nullptr;
std::map<std::uint64_t, ObjdumpInstruction>* OwnCode::theirs = nullptr;

TEST_F(OwnCode, SwitchWithRelativeJumpTable) {
    const auto entry = reinterpret_cast<std::uintptr_t>(&tamberlySwitchFixture);
    TFunctionInfo info;
    ASSERT_TRUE(ParseFunctionInfo(entry, info)) << info.errorText;
    ASSERT_EQ(info.caseTables.size(), 1u);
    EXPECT_EQ(info.caseTables[0].targets.size(), 8u);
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
    EXPECT_TRUE(caught.contains("")) << "catch (...)";
    EXPECT_TRUE(cleanup) << "the string's destructor";
    int markers = 0;
    for (const TCallSite& call : info.calls) {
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
        if (!(words >> address >> size >> type >> name) || (type != "t" && type != "T") ||
            name.find(".cold") != std::string::npos || index++ % 8 != 0) {
            continue;
        }
        TFunctionInfo info;
        const std::uintptr_t entry = self->handle + std::stoull(address, nullptr, 16);
        EXPECT_TRUE(ParseFunctionInfo(entry, info)) << name << ": " << info.errorText;
        expectAgreement(info);
        ++parsed;
    }
    EXPECT_GT(parsed, 100);
}

} // namespace
