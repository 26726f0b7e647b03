#include "crashreport/toolkit/FunctionParser.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sys/mman.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// 32-bit code at a fixed low address, so that absolute 32-bit table addresses work.
class Code32 : public ::testing::Test {
protected:
    static constexpr std::uintptr_t kBase = 0x10000000;
    static constexpr std::size_t kSize = 0x1000;

    void SetUp() override {
        // A code page, then a page that cannot be read.
        void* p = ::mmap(reinterpret_cast<void*>(kBase), 2 * kSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p != reinterpret_cast<void*>(kBase)) {
            GTEST_SKIP() << "the fixed address is taken";
        }
        mapped = true;
        std::memset(p, 0x90, kSize);
        ::mprotect(reinterpret_cast<void*>(kBase + kSize), kSize, PROT_NONE);
        options.mode = TCpuMode::Bits32;
        options.codeRanges = {{kBase, kBase + kSize}};
    }
    void TearDown() override {
        if (mapped) {
            ::munmap(reinterpret_cast<void*>(kBase), 2 * kSize);
        }
    }

    void put(std::uintptr_t offset, const Bytes& bytes) {
        std::memcpy(reinterpret_cast<void*>(kBase + offset), bytes.data(), bytes.size());
    }
    void put32(std::uintptr_t offset, std::uint32_t value) {
        std::memcpy(reinterpret_cast<void*>(kBase + offset), &value, 4);
    }

    // push ebp; cmp eax, 3; ja case0; jmp [eax*4+table]; case0 pops and returns, cases 1..3
    // jump back to it, and the fourth entry points at the ret inside case0's area.
    void putSwitch() {
        put(0x00, {0x55, 0x83, 0xF8, 0x03, 0x77, 0x0E, 0xFF, 0x24, 0x85});
        put32(0x09, kBase + 0x40);
        put(0x14, {0x5D, 0xC3, 0x40, 0xEB, 0xFB, 0x48, 0xEB, 0xF8, 0x90, 0xEB, 0xF5});
        std::uintptr_t slot = 0x40;
        for (std::uint32_t target : {0x16u, 0x19u, 0x1Cu, 0x15u}) {
            put32(slot, kBase + target);
            slot += 4;
        }
    }

    TParseOptions options;
    bool mapped = false;
};

TEST_F(Code32, CaseTableAndSplitAreas) {
    putSwitch();
    TFunctionInfo info;
    ASSERT_TRUE(ParseFunctionInfo(kBase, info, options)) << info.errorText;
    ASSERT_EQ(info.caseTables.size(), 1u);
    EXPECT_EQ(info.caseTables[0].address, kBase + 0x40);
    EXPECT_EQ(
        info.caseTables[0].targets,
        (std::vector<std::uintptr_t>{kBase + 0x16, kBase + 0x19, kBase + 0x1C, kBase + 0x15}));
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> areas;
    for (const TCodeArea& a : info.areas) {
        areas.emplace_back(a.start - kBase, a.end - kBase);
    }
    EXPECT_EQ(
        areas,
        (std::vector<std::pair<std::uintptr_t, std::uintptr_t>>{
            {0x00, 0x0C}, {0x14, 0x14}, {0x15, 0x15}, {0x16, 0x18}, {0x19, 0x1B}, {0x1C, 0x1E}}));
    EXPECT_EQ(info.lowest, kBase);
    EXPECT_EQ(info.codeSize, 0x1Fu);
}

TEST_F(Code32, ListingOfTheSwitch) {
    putSwitch();
    TFunctionInfo info;
    TListingOptions listing;
    listing.parse = options;
    const std::string text = ParseFunction(kBase, kBase + 0x15, info, listing);
    EXPECT_EQ(text, "sub_10000000\r\n"
                    "loc_10000000:  ; function entry point\r\n"
                    "10000000   push    ebp\r\n"
                    "10000001   cmp     eax, 3\r\n"
                    "10000004   ja      loc_10000014\r\n"
                    "10000006   jmp     dword ptr [eax*4+$10000040]\r\n"
                    "  dd loc_10000016  ; case jump table\r\n"
                    "  dd loc_10000019\r\n"
                    "  dd loc_1000001c\r\n"
                    "  dd loc_10000015\r\n"
                    "; ---------------------------------------------------------\r\n"
                    "loc_10000014:\r\n"
                    "10000014   pop     ebp\r\n"
                    "loc_10000015:\r\n"
                    "10000015 > ret\r\n"
                    "loc_10000016:\r\n"
                    "10000016   inc     eax\r\n"
                    "10000017   jmp     loc_10000014\r\n"
                    "loc_10000019:\r\n"
                    "10000019   dec     eax\r\n"
                    "1000001a   jmp     loc_10000014\r\n"
                    "loc_1000001c:\r\n"
                    "1000001c   nop\r\n"
                    "1000001d   jmp     loc_10000014\r\n");
}

int fixtureLine(std::uintptr_t address) {
    const std::uintptr_t offset = address - 0x10000000;
    return offset < 4 ? 7 : offset < 0x14 ? 8 : 12;
}

TEST_F(Code32, LineNumbersAndTheExceptionMarker) {
    putSwitch();
    SetLineNumberProvider(fixtureLine);
    TFunctionInfo info;
    TListingOptions listing;
    listing.parse = options;
    const std::string text = ParseFunction(kBase, kBase + 1, info, listing);
    SetLineNumberProvider(nullptr);
    EXPECT_NE(text.find("10000000  07 push    ebp\r\n"
                        "10000001 >   cmp     eax, 3\r\n"
                        "10000004  08 ja      loc_10000014\r\n"
                        "10000006     jmp     dword ptr [eax*4+$10000040]\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("10000014  12 pop     ebp\r\n"), std::string::npos) << text;
}

TEST_F(Code32, ListingIsCutAroundTheException) {
    put(0x100, Bytes(20, 0x90));
    put(0x114, {0xC3});
    TFunctionInfo info;
    TListingOptions listing;
    listing.parse = options;
    listing.lineLimit = 2;
    const std::string text = ParseFunction(kBase + 0x100, kBase + 0x10F, info, listing);
    EXPECT_EQ(text, "[...]\r\n"
                    "1000010d   nop\r\n"
                    "1000010e   nop\r\n"
                    "1000010f > nop\r\n"
                    "10000110   nop\r\n"
                    "10000111   nop\r\n"
                    "[...]\r\n");
    // Close to the entry nothing is cut in front: 2 * 12 / 10 lines may stand before it.
    const std::string early = ParseFunction(kBase + 0x100, kBase + 0x100, info, listing);
    EXPECT_TRUE(early.starts_with("sub_10000100\r\nloc_10000100:  ; function entry point\r\n"
                                  "10000100 > nop\r\n"))
        << early;
}

TEST_F(Code32, InvalidCodeAndEntriesOutsideCode) {
    put(0x200, {0x55, 0x0F, 0x0B});
    TFunctionInfo info;
    EXPECT_FALSE(ParseFunctionInfo(kBase + 0x200, info, options));
    EXPECT_EQ(info.errorCode, kErrorInvalidCode);
    EXPECT_EQ(info.errorAddress, kBase + 0x201);
    EXPECT_EQ(info.errorText, "Invalid code!");

    // A mov whose immediate runs into the page that cannot be read.
    put(0xFFD, {0x55, 0xB8, 0x11});
    options.codeRanges = {{kBase, kBase + 2 * kSize}};
    EXPECT_FALSE(ParseFunctionInfo(kBase + 0xFFD, info, options));
    EXPECT_EQ(info.errorCode, kErrorInvalidCode);
    EXPECT_EQ(info.errorAddress, kBase + 0xFFE);

    static int data = 0;
    TListingOptions listing;
    EXPECT_EQ(ParseFunction(reinterpret_cast<std::uintptr_t>(&data), 0, info, listing), "");
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.errorCode, kErrorInvalidParameter);
    EXPECT_FALSE(info.errorText.empty());
    EXPECT_FALSE(ParseFunctionInfo(0, info));
}

TEST_F(Code32, RandomBytesNeverFaultInEitherMode) {
    std::mt19937 random(7);
    auto* page = reinterpret_cast<std::uint8_t*>(kBase);
    for (std::size_t i = 0; i < kSize; ++i) {
        page[i] = static_cast<std::uint8_t>(random());
    }
    for (TCpuMode mode : {TCpuMode::Bits32, TCpuMode::Bits64}) {
        options.mode = mode;
        for (std::uintptr_t offset = 0; offset < kSize; offset += 13) {
            TFunctionInfo info;
            TListingOptions listing;
            listing.parse = options;
            const std::string text = ParseFunction(kBase + offset, kBase + offset, info, listing);
            EXPECT_EQ(info.valid, info.errorCode == 0);
            EXPECT_FALSE(text.empty());
        }
    }
}

TEST(FunctionParser, NoReturnNames) {
    for (const char* name :
         {"__cxa_throw", "abort", "std::__throw_length_error(char const*)", "__stack_chk_fail",
          "_Unwind_Resume", "__asan_report_load8", "__ubsan_handle_type_mismatch_v1_abort",
          "__libc_fatal", "__chk_fail", "__fortify_fail", "err"}) {
        EXPECT_TRUE(IsNoReturnFunctionName(name)) << name;
    }
    for (const char* name : {"malloc", "__ubsan_handle_type_mismatch_v1", "exit_group_helper"}) {
        EXPECT_FALSE(IsNoReturnFunctionName(name)) << name;
    }
}

} // namespace
