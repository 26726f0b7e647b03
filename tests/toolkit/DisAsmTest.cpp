/*
 * Unit tests of the decoder on fixed byte strings. They cover the printed line in 32- and 64-bit
 * mode, branch flags and targets, indirect slots read from memory and from given registers, and
 * reads cut by a protected page. They also cover 64-bit lengths, fixed bits of the opcode tables,
 * and the comments that name a target or quote text. decodeIn decodes from a byte vector with only
 * the mode set, at kAt unless another address is given, so expected lines start with 00401000.
 */
#include "crashreport/toolkit/disasm/DisAsm.h"

#include "crashreport/toolkit/disasm/DisAsmTables.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
// Address given to decoded bytes; relative targets in expected lines count from it, so EB 05 here
// reaches 0x401000 + 2 + 5 = 0x401007.
constexpr std::uintptr_t kAt = 0x00401000;

TInstruction decodeIn(TCpuMode mode, const Bytes& bytes, std::uintptr_t at) {
    TDecodeOptions options;
    options.mode = mode;
    TInstruction ins;
    DecodeInstructionBytes(bytes.data(), bytes.size(), at, ins, options);
    return ins;
}

TInstruction decode32(const Bytes& bytes, std::uintptr_t at = kAt) {
    return decodeIn(TCpuMode::Bits32, bytes, at);
}

TInstruction decode64(const Bytes& bytes, std::uintptr_t at = kAt) {
    return decodeIn(TCpuMode::Bits64, bytes, at);
}

struct TextCase {
    Bytes bytes;
    const char* text;
};

TEST(DisAsm, LinesOf32BitCode) {
    // A line is the address, three spaces, the mnemonic padded to eight columns (one space after
    // longer names), then the operands; immediates are hex with a "$" prefix. Bytes that do not
    // decode, as 0F 0B here, print as one "db" line per byte joined by CR LF. The 64-bit table
    // names the same bytes ud2.
    const TextCase cases[] = {
        {{0x0F, 0x58, 0xC1}, "00401000   addps   xmm0, xmm1"},
        {{0x66, 0x0F, 0x58, 0xC1}, "00401000   addpd   xmm0, xmm1"},
        {{0xF2, 0x0F, 0x58, 0xC1}, "00401000   addsd   xmm0, xmm1"},
        {{0xF3, 0x0F, 0x58, 0x00}, "00401000   addss   xmm0, dword ptr [eax]"},
        {{0xF2, 0x0F, 0x2A, 0xC0}, "00401000   cvtsi2sd xmm0, eax"},
        {{0x0F, 0x2A, 0xC1}, "00401000   cvtpi2ps xmm0, mm1"},
        {{0xF3, 0x0F, 0x2C, 0xC1}, "00401000   cvttss2si eax, xmm1"},
        {{0xF3, 0x0F, 0x10, 0x00}, "00401000   movss   xmm0, dword ptr [eax]"},
        {{0x66, 0x0F, 0x11, 0xC1}, "00401000   movupd  xmm1, xmm0"},
        {{0xF2, 0x0F, 0x12, 0xC1}, "00401000   movddup xmm0, xmm1"},
        {{0xF3, 0x0F, 0x16, 0xC1}, "00401000   movshdup xmm0, xmm1"},
        {{0x0F, 0x12, 0xC1}, "00401000   movhlps xmm0, xmm1"},
        {{0xF3, 0x0F, 0x6F, 0x00}, "00401000   movdqu  xmm0, [eax]"},
        {{0xF2, 0x0F, 0x70, 0xC1, 0x1B}, "00401000   pshuflw xmm0, xmm1, $1b"},
        {{0xF3, 0x0F, 0x7E, 0xC1}, "00401000   movq    xmm0, xmm1"},
        {{0xF2, 0x0F, 0xD6, 0xC1}, "00401000   movdq2q mm0, xmm1"},
        {{0xF3, 0x0F, 0xD6, 0xC1}, "00401000   movq2dq xmm0, mm1"},
        {{0x0F, 0x0F, 0xC1, 0x9E}, "00401000   pfadd   mm0, mm1"},
        {{0xD9, 0xE1}, "00401000   fabs"},
        {{0xD9, 0x00}, "00401000   fld     dword ptr [eax]"},
        {{0xDC, 0xC1}, "00401000   fadd    st(1), st"},
        {{0xDF, 0xE0}, "00401000   fnstsw  ax"},
        {{0x8B, 0x44, 0x8B, 0xF8}, "00401000   mov     eax, [ebx+ecx*4-8]"},
        {{0x64, 0xA1, 0x18, 0x00, 0x00, 0x00}, "00401000   mov     eax, fs:[$18]"},
        {{0x66, 0x83, 0x00, 0x05}, "00401000   add     word ptr [eax], 5"},
        {{0x83, 0xC0, 0xFF}, "00401000   add     eax, $ffffffff"},
        {{0x67, 0x8B, 0x40, 0xFE}, "00401000   mov     eax, [bx+si-2]"},
        {{0x0F, 0xEF, 0x00}, "00401000   pxor    mm0, [eax]"},
        {{0x66, 0x0F, 0xEF, 0xC1}, "00401000   pxor    xmm0, xmm1"},
        {{0x66, 0x0F, 0x6F, 0x00}, "00401000   movdqa  xmm0, [eax]"},
        {{0xF3, 0xA5}, "00401000   rep movsd"},
        {{0x66, 0xF3, 0xA5}, "00401000   rep movsw"},
        {{0xF0, 0x0F, 0xB1, 0x0A}, "00401000   lock cmpxchg [edx], ecx"},
        {{0xCC}, "00401000   int     3"},
        {{0x06}, "00401000   push    es"},
        {{0x0F, 0xA1}, "00401000   pop     fs"},
        {{0x66, 0x98}, "00401000   cbw"},
        {{0x0F, 0x94, 0xC0}, "00401000   setz    al"},
        {{0xC1, 0xE0, 0x04}, "00401000   shl     eax, 4"},
        {{0xD1, 0xF8}, "00401000   sar     eax, 1"},
        {{0xD3, 0xE8}, "00401000   shr     eax, cl"},
        {{0xEC}, "00401000   in      al, dx"},
        {{0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, "00401000   call    8:$12345678"},
        {{0xEB, 0x05}, "00401000   jmp     loc_00401007"},
        {{0x0F, 0x84, 0x00, 0x01, 0x00, 0x00}, "00401000   jz      loc_00401106"},
        {{0xF6, 0x40, 0x04, 0x80}, "00401000   test    byte ptr [eax+4], $80"},
        {{0xC8, 0x10, 0x00, 0x01}, "00401000   enter   $10, 1"},
        {{0x0F, 0x0B}, "00401000   db 0f\r\n00401001   db 0b"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(InstructionText(decode32(c.bytes)), c.text);
    }
}

TEST(DisAsm, LinesOf64BitCode) {
    // Addresses take 16 hex digits here; an EVEX decode prints only "evex." with its map and
    // opcode.
    const TextCase cases[] = {
        {{0x48, 0x89, 0xE5}, "0000000000401000   mov     rbp, rsp"},
        {{0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, "0000000000401000   mov     rax, [rip+$10]"},
        {{0x41, 0xFF, 0xD4}, "0000000000401000   call    r12"},
        {{0x48, 0x63, 0xC7}, "0000000000401000   movsxd  rax, edi"},
        {{0x40, 0x88, 0xF0}, "0000000000401000   mov     al, sil"},
        {{0x41, 0x54}, "0000000000401000   push    r12"},
        {{0x48, 0x98}, "0000000000401000   cdqe"},
        {{0xF3, 0x0F, 0x1E, 0xFA}, "0000000000401000   endbr64"},
        {{0x0F, 0x0B}, "0000000000401000   ud2"},
        {{0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, "0000000000401000   nop     word ptr [rax+rax*1]"},
        {{0x43, 0x8B, 0x04, 0xA8}, "0000000000401000   mov     eax, [r8+r13*4]"},
        // VEX: the vector width follows VEX.L, VEX.vvvv is the second operand
        {{0xC5, 0xFD, 0x74, 0x0F}, "0000000000401000   vpcmpeqb ymm1, ymm0, [rdi]"},
        {{0xC4, 0xE2, 0x7D, 0x5A, 0x07}, "0000000000401000   vbroadcasti128 ymm0, oword ptr [rdi]"},
        {{0xC4, 0xE3, 0x7D, 0x39, 0xC1, 0x01}, "0000000000401000   vextracti128 xmm1, ymm0, 1"},
        {{0xC5, 0xFD, 0x71, 0xD1, 0x03}, "0000000000401000   vpsrlw  ymm0, ymm1, 3"},
        {{0xC4, 0xE2, 0x70, 0xF3, 0xC8}, "0000000000401000   blsr    ecx, eax"},
        {{0xC5, 0xFB, 0x93, 0xC1}, "0000000000401000   kmovd   eax, k1"},
        // EVEX: the length and the opcode only (vmovdqu64 zmm0, [rdi+$40])
        {{0x62, 0xF1, 0xFE, 0x48, 0x6F, 0x47, 0x01}, "0000000000401000   evex.0f.6f"},
        // the 0F 38 and 0F 3A maps
        {{0x66, 0x0F, 0x3A, 0x63, 0x07, 0x1A}, "0000000000401000   pcmpistri xmm0, [rdi], $1a"},
        {{0x66, 0x0F, 0x3A, 0x14, 0x07, 0x01},
         "0000000000401000   pextrb  byte ptr [rdi], xmm0, 1"},
        {{0x66, 0x0F, 0x38, 0x20, 0x07}, "0000000000401000   pmovsxbw xmm0, qword ptr [rdi]"},
        // far pointers, the fences and the 64-bit names
        {{0xFF, 0x18}, "0000000000401000   call    fword ptr [rax]"},
        {{0x0F, 0xAE, 0xE8}, "0000000000401000   lfence"},
        {{0x66, 0x48, 0x0F, 0x7E, 0xC0}, "0000000000401000   movq    rax, xmm0"},
        {{0xE3, 0x10}, "0000000000401000   jrcxz   loc_0000000000401012"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(InstructionText(decode64(c.bytes)), c.text);
    }
}

TEST(DisAsm, CallsAndJumps) {
    // A call with zero displacement lands on the next instruction. It decodes as valid but is
    // neither call nor jump, is not enlargeable and has no target.
    const TInstruction self = decode32({0xE8, 0, 0, 0, 0});
    EXPECT_TRUE(self.valid);
    EXPECT_FALSE(self.isCall || self.isJump || self.enlargeable);
    EXPECT_EQ(self.target, 0u);

    // EB FE jumps to itself, 0x401000 + 2 - 2, and its one-byte displacement sits at kAt + 1.
    const TInstruction jmp = decode32({0xEB, 0xFE});
    EXPECT_TRUE(jmp.isJump && jmp.relTarget && jmp.enlargeable);
    EXPECT_EQ(jmp.target, kAt);
    EXPECT_EQ(jmp.targetField, kAt + 1);
    EXPECT_EQ(jmp.targetSize, 1u);

    // loop counts as a jump but, unlike the short jmp, is not enlargeable.
    const TInstruction loop = decode32({0xE2, 0x10});
    EXPECT_TRUE(loop.isJump);
    EXPECT_FALSE(loop.enlargeable);

    // 0x7fff00001000 + 5 + 0x100 = 0x7fff00001105, a target above 32 bits.
    const TInstruction call = decode64({0xE8, 0x00, 0x01, 0x00, 0x00}, 0x7fff00001000);
    EXPECT_TRUE(call.isCall);
    EXPECT_EQ(call.target, 0x7fff00001105u);
}

TEST(DisAsm, IndirectJumpReadsItsSlotSafely) {
    // 32-bit "jmp [0]": the slot cannot be read, so the instruction is not valid.
    TInstruction ins = decode32({0xFF, 0x25, 0x00, 0x00, 0x00, 0x00});
    EXPECT_FALSE(ins.valid);

    // 64-bit "jmp [rip+0]" with the slot right behind it, decoded from memory.
    alignas(8) static std::uint8_t code[16] = {0xFF, 0x25, 0, 0, 0, 0};
    const std::uint64_t target = 0x123456789A;
    std::memcpy(code + 6, &target, sizeof target);
    DecodeInstruction(reinterpret_cast<std::uintptr_t>(code), ins);
    EXPECT_TRUE(ins.valid && ins.isJump);
    // The slot is the 8 bytes right after the 6-byte instruction, since rip+0 counts from its end.
    EXPECT_EQ(ins.targetSlot, reinterpret_cast<std::uintptr_t>(code + 6));
    EXPECT_EQ(ins.target, target);
    EXPECT_EQ(ins.targetSize, 8u);

    // A register the parser knows gives the target of "call rax" and "jmp [rbx+8]".
    TRegisterValues regs;
    // Index 0 is rax and index 3 is rbx, in ModRM register numbering. rbx + 8 = code + 6, the slot
    // holding target, so jmp [rbx+8] yields target through memory.
    regs.value[0] = 0x4000;
    regs.value[3] = reinterpret_cast<std::uintptr_t>(code) - 2;
    TDecodeOptions options;
    options.registers = &regs;
    const std::uint8_t callRax[] = {0xFF, 0xD0};
    DecodeInstructionBytes(callRax, sizeof callRax, kAt, ins, options);
    EXPECT_TRUE(ins.isCall);
    EXPECT_EQ(ins.target, 0x4000u);
    const std::uint8_t jmpRbx[] = {0xFF, 0x63, 0x08};
    DecodeInstructionBytes(jmpRbx, sizeof jmpRbx, kAt, ins, options);
    EXPECT_EQ(ins.target, target);
}

TEST(DisAsm, TruncatedAndUnreadableCodeNeverFaults) {
    // Maps two pages and makes the second inaccessible, so any raw read across the boundary would
    // fault.
    const long page = ::sysconf(_SC_PAGESIZE);
    auto* area = static_cast<std::uint8_t*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(::mprotect(area + page, page, PROT_NONE), 0);
    // "mov eax, imm32" cut by the protected page after two of its bytes.
    std::uint8_t* at = area + page - 3;
    at[0] = 0xB8;
    at[1] = at[2] = 0x11;
    TInstruction ins;
    DecodeInstruction(reinterpret_cast<std::uintptr_t>(at), ins);
    EXPECT_FALSE(ins.valid);
    // A cut instruction counts as one invalid byte, so a caller stepping by length moves on by
    // one.
    EXPECT_EQ(ins.length, 1u);
    DecodeInstruction(reinterpret_cast<std::uintptr_t>(area + page), ins);
    EXPECT_FALSE(ins.valid);
    // At an unreadable address nothing decodes, yet next still advances by one byte.
    EXPECT_EQ(ins.next, reinterpret_cast<std::uintptr_t>(area + page + 1));
    // The windowed reader sees the same gap: a nop before it decodes, the cut mov does not.
    at[-1] = 0x90;
    TCodeReader reader;
    // The nop at at - 1 lies wholly in the readable page; the mov starting at its next address is
    // cut as before.
    reader.decode(reinterpret_cast<std::uintptr_t>(at - 1), ins);
    EXPECT_TRUE(ins.valid);
    reader.decode(ins.next, ins);
    EXPECT_FALSE(ins.valid);
    reader.decode(reinterpret_cast<std::uintptr_t>(area + page), ins);
    EXPECT_FALSE(ins.valid);
    ::munmap(area, 2 * page);

    // Fifteen prefixes and no opcode: never more than 15 bytes.
    const Bytes prefixes(20, 0x66);
    ins = decode32(prefixes);
    EXPECT_FALSE(ins.valid);
    // Length stops at kMaxInstructionLength even though 20 bytes are available.
    EXPECT_EQ(ins.length, kMaxInstructionLength);
}

TEST(DisAsm, SixtyFourBitEncodings) {
    EXPECT_EQ(decode64({0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}).length, 10u);
    // A1 takes an 8-byte address in 64-bit mode and 67 shortens it to 4, giving lengths 9 and 6.
    EXPECT_EQ(decode64({0xA1, 1, 2, 3, 4, 5, 6, 7, 8}).length, 9u);
    EXPECT_EQ(decode64({0x67, 0xA1, 1, 2, 3, 4}).length, 6u);
    EXPECT_EQ(decode64({0xC5, 0xF8, 0x77}).length, 3u);                   // vzeroupper
    EXPECT_EQ(decode64({0xC4, 0xE3, 0x79, 0x16, 0xC0, 0x01}).length, 6u); // vpextrd + imm8
    EXPECT_EQ(decode64({0x62, 0xF1, 0x7C, 0x48, 0x28, 0x44, 0x24, 0x01}).length, 8u);
    // 06 is refused in 64-bit mode, though 32-bit code prints it as push es.
    EXPECT_FALSE(decode64({0x06}).valid); // push es
    // RIP-relative addresses count from the end of the whole instruction, immediate included.
    const TInstruction store = decode64({0xC7, 0x05, 0x10, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(store.length, 10u);
    // 0x401000 + 10 + 0x10 = 0x40101A, because the end of the instruction includes the 4-byte
    // immediate after the displacement.
    EXPECT_EQ(store.memoryAddress, kAt + 10 + 0x10);
}

TEST(DisAsm, FixedBitsOfTheFlagsWords) {
    const TOpTables& t = opTables();
    // Unpack the 3-bit ModRM-kind field and the 2-bit immediate field of a table entry's flags
    // word; the checks pin the values these fields hold for chosen opcodes.
    auto modRMKind = [](std::uint16_t f) { return (f >> kModRMKindShift) & 7; };
    auto immediate = [](std::uint16_t f) { return (f >> kImmShift) & 3; };
    EXPECT_EQ(modRMKind(t.oneByte[0x00].flags), 2);
    EXPECT_EQ(modRMKind(t.oneByte[0x01].flags), 4);
    EXPECT_EQ(immediate(t.oneByte[0x05].flags), 3);
    EXPECT_EQ(immediate(t.oneByte[0x6A].flags), 1);
    EXPECT_EQ(immediate(t.oneByte[0xC2].flags), 2);
    EXPECT_NE(t.oneByte[0xE8].flags & kRelativeFlag, 0);
    EXPECT_NE(t.twoByte[0x85].flags & kRelativeFlag, 0);
    EXPECT_NE(t.oneByte[0x80].flags & kGroupFlag, 0);
    EXPECT_NE(t.oneByte[0xA1].flags & kGroupFlag, 0);
    EXPECT_NE(t.oneByte[0x8E].flags & kGroupFlag, 0);
    EXPECT_EQ(modRMKind(t.oneByte[0xF6].flags), 1);
    EXPECT_EQ(modRMKind(t.oneByte[0xD8].flags), 1);
    // The bits the 0F 38 and 0F 3A entries share are exactly kInvalidFlags, so both escapes are
    // marked invalid in this table, as allowedDisagreement expects for 32-bit mode.
    EXPECT_EQ(t.twoByte[0x38].flags & t.twoByte[0x3A].flags, kInvalidFlags);
}

} // namespace

namespace {

// A rel32 instruction placed in this program's own data, so that its target is close enough.
std::string lineReferring(std::initializer_list<std::uint8_t> opcode, std::uintptr_t target) {
    // Static, so the buffer lives in this program's data, within rel32 reach of its code and data;
    // each call overwrites it and decodes it in place.
    static std::uint8_t code[16];
    const auto at = reinterpret_cast<std::uintptr_t>(code);
    std::memcpy(code, std::data(opcode), opcode.size());
    // rel counts from the end of the instruction, the opcode plus 4 displacement bytes: at + 7 for
    // the 3-byte lea opcode. The cast keeps only the low 32 bits.
    const auto rel = static_cast<std::int32_t>(target - (at + opcode.size() + 4));
    std::memcpy(code + opcode.size(), &rel, 4);
    TInstruction ins;
    DecodeInstruction(at, ins);
    return InstructionText(ins);
}

TEST(DisAsm, CommentsNameTargetsAndQuoteText) {
    // The call's comment names the function at its target.
    const std::string call =
        lineReferring({0xE8}, reinterpret_cast<std::uintptr_t>(&BuildReadableAreas));
    EXPECT_TRUE(call.ends_with("  ; BuildReadableAreas()")) << call;

    // A thunk "jmp [slot]" without a name of its own is named after the function it reaches.
    std::vector<std::uint8_t> thunk = {0xFF, 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto target = reinterpret_cast<std::uintptr_t>(&BuildReadableAreas);
    std::memcpy(thunk.data() + 6, &target, sizeof target);
    EXPECT_EQ(InstructionTargetName(reinterpret_cast<std::uintptr_t>(thunk.data())),
              "BuildReadableAreas()");

    // Readable text at the lea target is quoted in single quotes after "; ".
    static const char* const words = "Words that look like a message to the user.";
    const std::string lea =
        lineReferring({0x48, 0x8D, 0x05}, reinterpret_cast<std::uintptr_t>(words));
    EXPECT_TRUE(lea.ends_with("  ; 'Words that look like a message to the user.'")) << lea;

    // Control bytes at the start keep the target from being taken as text, so the line gets no
    // comment at all.
    static const char* const binary = "\x01\x02\x03\x04\x05 not text";
    const std::string data =
        lineReferring({0x48, 0x8D, 0x05}, reinterpret_cast<std::uintptr_t>(binary));
    EXPECT_EQ(data.find(';'), std::string::npos) << data;
}

} // namespace
