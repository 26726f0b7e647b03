// Decoding the whole .text of the C library, as instructions and as listing lines, against
// objdump disassembling the same section of the same file.
#include "crashreport/toolkit/disasm/DisAsm.h"

#include "BenchRatio.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct TextSection {
    std::uintptr_t start = 0; // in memory
    std::size_t size = 0;
    std::string file;
};

// The C library's .text as loaded in this process, found from the .text line of "objdump -h":
// index, name, size, VMA, ... It is large enough that objdump's start-up is small beside its
// work, which a small program's own code is not.
const TextSection& textSection() {
    static const TextSection section = [] {
        TextSection s;
        TModuleInfo libc;
        if (!FindModuleOfAddress(reinterpret_cast<std::uintptr_t>(&::getpid), libc)) {
            return s;
        }
        s.file = libc.fileName;
        const std::string command = "objdump -h '" + s.file + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        char line[512];
        while (pipe && std::fgets(line, sizeof line, pipe)) {
            std::istringstream words(line);
            std::string index, name, size, vma;
            if (words >> index >> name >> size >> vma && name == ".text") {
                s.size = std::stoull(size, nullptr, 16);
                s.start = libc.handle + std::stoull(vma, nullptr, 16);
            }
        }
        if (pipe) {
            ::pclose(pipe);
        }
        return s;
    }();
    return section;
}

template <typename Step> std::size_t sweep(Step step) {
    const TextSection& text = textSection();
    std::size_t count = 0;
    for (std::uintptr_t at = text.start; at < text.start + text.size; ++count) {
        at = step(at);
    }
    return count;
}

void setRate(benchmark::State& state, std::size_t instructions) {
    state.counters["insn/s"] = benchmark::Counter(static_cast<double>(instructions),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Decode> void decodeAll(benchmark::State& state, Decode decode) {
    std::size_t n = 0;
    for (auto _ : state) {
        n = sweep([&](std::uintptr_t at) {
            TInstruction ins;
            decode(at, ins);
            benchmark::DoNotOptimize(ins.target);
            return ins.next;
        });
    }
    setRate(state, n);
}

// One safe read per instruction.
void BM_DecodeText(benchmark::State& state) {
    decodeAll(state, [](std::uintptr_t at, TInstruction& ins) { DecodeInstruction(at, ins); });
}

// One safe read per 4 KiB window.
void BM_DecodeTextWindowed(benchmark::State& state) {
    TCodeReader reader;
    decodeAll(state, [&](std::uintptr_t at, TInstruction& ins) { reader.decode(at, ins); });
}

void BM_ListingLines(benchmark::State& state) {
    std::size_t n = 0;
    for (auto _ : state) {
        TCodeReader reader;
        n = sweep([&](std::uintptr_t at) {
            TInstruction ins;
            reader.decode(at, ins);
            const std::string line = InstructionText(ins);
            benchmark::DoNotOptimize(line.data());
            return ins.next;
        });
    }
    setRate(state, n);
}

void BM_Objdump(benchmark::State& state) {
    const std::string command =
        "objdump -d -M intel -j .text '" + textSection().file + "' > /dev/null";
    const std::size_t n = sweep([](std::uintptr_t at) {
        TInstruction ins;
        DecodeInstruction(at, ins);
        return ins.next;
    });
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("objdump failed");
        }
    }
    setRate(state, n);
}

BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextWindowed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Objdump)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"BM_DecodeText", "BM_Objdump/real_time"},
                          {"BM_DecodeTextWindowed", "BM_Objdump/real_time"},
                          {"BM_ListingLines", "BM_Objdump/real_time"}});
}
