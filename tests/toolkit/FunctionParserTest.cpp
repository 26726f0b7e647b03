#include "crashreport/toolkit/disasm/FunctionParser.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <sys/mman.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The address the texts below are written for; the page lands there when it is free.
constexpr std::uintptr_t kPreferredBase = 0x10000000;
std::uintptr_t base = kPreferredBase;

// The expected text with its addresses moved from the preferred base to the real one.
std::string relocated(const std::string& text) {
    static const std::regex kAddress("1000([0-9a-f]{4})");
    std::string result;
    auto from = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), kAddress), end; it != end; ++it) {
        result.append(from, text.cbegin() + it->position());
        char digits[17];
        std::snprintf(digits, sizeof digits, "%08zx",
                      static_cast<std::size_t>(base + std::stoul((*it)[1].str(), nullptr, 16)));
        result += digits;
        from = text.cbegin() + it->position() + it->length();
    }
    return result.append(from, text.cend());
}

// Code in a page below 4 GiB, so that absolute 32-bit table addresses work: at the preferred
// address when it is free, else wherever the system puts a low page.
class CodePage : public ::testing::Test {
protected:
    static constexpr std::size_t kSize = 0x1000;

    void SetUp() override {
        // A code page, then a page that cannot be read.
        void* p = ::mmap(reinterpret_cast<void*>(kPreferredBase), 2 * kSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) {
            p = ::mmap(nullptr, 2 * kSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        }
        ASSERT_NE(p, MAP_FAILED) << "no page below 4 GiB for 32-bit code";
        base = reinterpret_cast<std::uintptr_t>(p);
        ASSERT_LT(base + 2 * kSize, std::uintptr_t{1} << 32);
        mapped = true;
        std::memset(p, 0x90, kSize);
        ::mprotect(reinterpret_cast<void*>(base + kSize), kSize, PROT_NONE);
        options.mode = TCpuMode::Bits32;
        options.codeRanges = {{base, base + kSize}};
    }
    void TearDown() override {
        if (mapped) {
            ::munmap(reinterpret_cast<void*>(base), 2 * kSize);
        }
    }

    void put(std::uintptr_t offset, const Bytes& bytes) {
        std::memcpy(reinterpret_cast<void*>(base + offset), bytes.data(), bytes.size());
    }
    void put32(std::uintptr_t offset, std::uint32_t value) {
        std::memcpy(reinterpret_cast<void*>(base + offset), &value, 4);
    }

    // push ebp; cmp eax, 3; ja case0; jmp [eax*4+table]; case0 pops and returns, cases 1..3
    // jump back to it, and the fourth entry points at the ret inside case0's area.
    void putSwitch() {
        put(0x00, {0x55, 0x83, 0xF8, 0x03, 0x77, 0x0E, 0xFF, 0x24, 0x85});
        put32(0x09, static_cast<std::uint32_t>(base + 0x40));
        put(0x14, {0x5D, 0xC3, 0x40, 0xEB, 0xFB, 0x48, 0xEB, 0xF8, 0x90, 0xEB, 0xF5});
        std::uintptr_t slot = 0x40;
        for (std::uint32_t target : {0x16u, 0x19u, 0x1Cu, 0x15u}) {
            put32(slot, static_cast<std::uint32_t>(base + target));
            slot += 4;
        }
    }

    TParseOptions options;
    bool mapped = false;
};

TEST_F(CodePage, CaseTableAndSplitAreas) {
    putSwitch();
    TFunctionInfo info;
    ASSERT_TRUE(ParseFunctionInfo(base, info, options)) << info.errorText;
    ASSERT_EQ(info.caseTables.size(), 1u);
    EXPECT_EQ(info.caseTables[0].address, base + 0x40);
    EXPECT_EQ(info.caseTables[0].targets,
              (std::vector<std::uintptr_t>{base + 0x16, base + 0x19, base + 0x1C, base + 0x15}));
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> areas;
    for (const TCodeArea& a : info.areas) {
        areas.emplace_back(a.start - base, a.end - base);
    }
    EXPECT_EQ(
        areas,
        (std::vector<std::pair<std::uintptr_t, std::uintptr_t>>{
            {0x00, 0x0C}, {0x14, 0x14}, {0x15, 0x15}, {0x16, 0x18}, {0x19, 0x1B}, {0x1C, 0x1E}}));
    EXPECT_EQ(info.lowest, base);
    EXPECT_EQ(info.codeSize, 0x1Fu);
}

// 64-bit code: the table's base is loaded once at the top, a push and a conditional jump lie
// between it and the table, and a store separates the bound's compare from its jump.
TEST_F(CodePage, RelativeTableBaseSurvivesPushesJumpsAndMoves) {
    put(0x00, {0x48, 0x8D, 0x0D, 0x39, 0x00, 0x00, 0x00});       // lea rcx, [rip+$39] = table
    put(0x07, {0x53, 0x85, 0xFF, 0x74, 0x13});                   // push rbx; test edi, edi; jz ret
    put(0x0C, {0x83, 0x3F, 0x02, 0x89, 0x47, 0x08, 0x77, 0x0B}); // cmp [rdi], 2; mov; ja ret
    put(0x14, {0x8B, 0x07, 0x48, 0x63, 0x04, 0x81}); // mov eax, [rdi]; movsxd rax, [rcx+rax*4]
    put(0x1A, {0x48, 0x01, 0xC8, 0xFF, 0xE0});       // add rax, rcx; jmp rax
    put(0x1F, {0x5B, 0xC3, 0x5B, 0xC3, 0x5B, 0xC3, 0x5B, 0xC3}); // pop rbx; ret (4 times)
    for (std::int32_t i = 0; i < 3; ++i) {
        put32(0x40 + 4 * static_cast<std::uintptr_t>(i),
              static_cast<std::uint32_t>(0x21 + 2 * i - 0x40));
    }
    options.mode = TCpuMode::Bits64;
    TFunctionInfo info;
    ASSERT_TRUE(ParseFunctionInfo(base, info, options)) << info.errorText;
    ASSERT_EQ(info.caseTables.size(), 1u);
    EXPECT_EQ(info.caseTables[0].address, base + 0x40);
    EXPECT_EQ(info.caseTables[0].targets,
              (std::vector<std::uintptr_t>{base + 0x21, base + 0x23, base + 0x25}));
}

// VEX opcodes whose last byte is that of a one-byte jump or return (vpsubsw, vpor) go on to
// the next instruction.
TEST_F(CodePage, VexInstructionsAreNotOneByteBranches) {
    put(0x300, {0xC5, 0xFD, 0xE9, 0xC1, 0xC5, 0xFD, 0xEB, 0xC1, 0xC3});
    options.mode = TCpuMode::Bits64;
    TFunctionInfo info;
    ASSERT_TRUE(ParseFunctionInfo(base + 0x300, info, options)) << info.errorText;
    ASSERT_EQ(info.areas.size(), 1u);
    EXPECT_EQ(info.areas[0].end, base + 0x308);
}

TEST_F(CodePage, ListingOfTheSwitch) {
    putSwitch();
    TFunctionInfo info;
    TListingOptions listing;
    listing.parse = options;
    const std::string text = ParseFunction(base, base + 0x15, info, listing);
    EXPECT_EQ(text, relocated("sub_10000000\r\n"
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
                              "1000001d   jmp     loc_10000014\r\n"));
}

int fixtureLine(std::uintptr_t address) {
    const std::uintptr_t offset = address - base;
    return offset < 4 ? 7 : offset < 0x14 ? 8 : 12;
}

TEST_F(CodePage, LineNumbersAndTheExceptionMarker) {
    putSwitch();
    SetLineNumberProvider(fixtureLine);
    TFunctionInfo info;
    TListingOptions listing;
    listing.parse = options;
    const std::string text = ParseFunction(base, base + 1, info, listing);
    SetLineNumberProvider(nullptr);
    EXPECT_NE(text.find(relocated("10000000  07 push    ebp\r\n"
                                  "10000001 >   cmp     eax, 3\r\n"
                                  "10000004  08 ja      loc_10000014\r\n"
                                  "10000006     jmp     dword ptr [eax*4+$10000040]\r\n")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(relocated("10000014  12 pop     ebp\r\n")), std::string::npos) << text;
}

TEST_F(CodePage, ListingIsCutAroundTheException) {
    put(0x100, Bytes(20, 0x90));
    put(0x114, {0xC3});
    TFunctionInfo info;
    TListingOptions listing;
    listing.parse = options;
    listing.lineLimit = 2;
    const std::string text = ParseFunction(base + 0x100, base + 0x10F, info, listing);
    EXPECT_EQ(text, relocated("[...]\r\n"
                              "1000010d   nop\r\n"
                              "1000010e   nop\r\n"
                              "1000010f > nop\r\n"
                              "10000110   nop\r\n"
                              "10000111   nop\r\n"
                              "[...]\r\n"));
    // Close to the entry nothing is cut in front: 2 * 12 / 10 lines may stand before it.
    const std::string early = ParseFunction(base + 0x100, base + 0x100, info, listing);
    EXPECT_TRUE(
        early.starts_with(relocated("sub_10000100\r\nloc_10000100:  ; function entry point\r\n"
                                    "10000100 > nop\r\n")))
        << early;
}

TEST_F(CodePage, InvalidCodeAndEntriesOutsideCode) {
    put(0x200, {0x55, 0x0F, 0x0B});
    TFunctionInfo info;
    EXPECT_FALSE(ParseFunctionInfo(base + 0x200, info, options));
    EXPECT_EQ(info.errorCode, kErrorInvalidCode);
    EXPECT_EQ(info.errorAddress, base + 0x201);
    EXPECT_EQ(info.errorText, "Invalid code!");

    // A mov whose immediate runs into the page that cannot be read.
    put(0xFFD, {0x55, 0xB8, 0x11});
    options.codeRanges = {{base, base + 2 * kSize}};
    EXPECT_FALSE(ParseFunctionInfo(base + 0xFFD, info, options));
    EXPECT_EQ(info.errorCode, kErrorInvalidCode);
    EXPECT_EQ(info.errorAddress, base + 0xFFE);

    static int data = 0;
    TListingOptions listing;
    EXPECT_EQ(ParseFunction(reinterpret_cast<std::uintptr_t>(&data), 0, info, listing), "");
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.errorCode, kErrorInvalidParameter);
    EXPECT_FALSE(info.errorText.empty());
    EXPECT_FALSE(ParseFunctionInfo(0, info));
}

TEST_F(CodePage, RandomBytesNeverFaultInEitherMode) {
    std::mt19937 random(7);
    auto* page = reinterpret_cast<std::uint8_t*>(base);
    for (std::size_t i = 0; i < kSize; ++i) {
        page[i] = static_cast<std::uint8_t>(random());
    }
    for (TCpuMode mode : {TCpuMode::Bits32, TCpuMode::Bits64}) {
        options.mode = mode;
        for (std::uintptr_t offset = 0; offset < kSize; offset += 13) {
            TFunctionInfo info;
            TListingOptions listing;
            listing.parse = options;
            const std::string text = ParseFunction(base + offset, base + offset, info, listing);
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
