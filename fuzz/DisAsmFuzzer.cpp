// The instruction decoder on any bytes, instruction after instruction, as the stack tracer and
// the listing read code: every step moves on, and decoding again gives the same text. The
// first byte picks 32- or 64-bit code.
#include "FuzzCheck.h"
#include "crashreport/toolkit/disasm/DisAsm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    TDecodeOptions options;
    options.mode = data[0] & 1 ? TCpuMode::Bits64 : TCpuMode::Bits32;
    options.readTargetSlots = false; // the bytes are not where their addresses point
    const std::uint8_t* code = data + 1;
    const std::size_t length = size - 1;
    const std::uintptr_t base = 0x401000;
    for (std::size_t at = 0; at < length;) {
        TInstruction ins;
        DecodeInstructionBytes(code + at, length - at, base + at, ins, options);
        fuzzCheck(ins.next > base + at, "decoding moves on");
        const std::string text = InstructionText(ins);
        TInstruction again;
        DecodeInstructionBytes(code + at, length - at, base + at, again, options);
        fuzzCheck(InstructionText(again) == text, "decoding is repeatable");
        at = ins.next - base;
    }
    return 0;
}
