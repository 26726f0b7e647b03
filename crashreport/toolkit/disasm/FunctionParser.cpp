#include "crashreport/toolkit/disasm/FunctionParser.h"

#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <cerrno>
#include <exception>
#include <map>
#include <set>

namespace {

constexpr std::size_t kMaxInstructions = 200000;
constexpr std::size_t kMaxCaseEntries = 4096;
// Areas closer than this count as one body: the gap is alignment padding.
constexpr std::uintptr_t kPaddingGap = 16;

bool isReturn(std::uint16_t op) {
    return op == 0xC3 || op == 0xC2 || op == 0xCA || op == 0xCB || op == 0xCF;
}

// Returns, hlt, far jumps and the undefined instructions ud0, ud1 and ud2. The opcode of a
// VEX or three-byte-map instruction is only its last byte: those never end a path.
bool endsPath(const TInstruction& ins) {
    const std::uint16_t op = ins.opcode;
    return ins.vexMap == 0 && (isReturn(op) || op == 0x0F0B || op == 0x0FB9 || op == 0x0FFF ||
                               op == 0xF4 || op == 0xEA);
}

bool isUnconditionalJump(const TInstruction& ins) {
    return ins.vexMap == 0 && (ins.opcode == 0xE9 || ins.opcode == 0xEB);
}

// Case-table bound from "cmp r, imm" and the conditional jump right behind it: ja/jg leave
// imm + 1 cases, jae/jge imm cases.
int caseCountAfter(std::int64_t bound, std::uint16_t jcc) {
    switch (jcc) {
    case 0x77:
    case 0x7F:
    case 0x0F87:
    case 0x0F8F:
        return static_cast<int>(bound + 1);
    case 0x73:
    case 0x7D:
    case 0x0F83:
    case 0x0F8D:
        return static_cast<int>(bound);
    default:
        return 0;
    }
}

// The bound of "cmp x, imm" in front of a case table, or -1: a byte compare (cmp al, imm8 or
// cmp r/m8, imm8) bounds an unsigned byte.
std::int64_t compareBound(const TInstruction& ins) {
    if (ins.vexMap) {
        return -1;
    }
    const bool group1 = ins.opcode >= 0x80 && ins.opcode <= 0x83 && ins.opcode != 0x82;
    if (group1 && ((ins.modRM >> 3) & 7) == 7) {
        return ins.opcode == 0x80 ? ins.immediate & 0xFF : ins.immediate;
    }
    if (ins.opcode == 0x3C) {
        return ins.immediate & 0xFF;
    }
    if (ins.opcode == 0x3D) {
        return ins.immediate;
    }
    return -1;
}

// Moves, loads of addresses, pushes and pops leave the flags of a compare in front of them to
// the conditional jump behind them.
bool keepsFlags(const TInstruction& ins) {
    if (ins.vexMap) {
        return false;
    }
    const std::uint16_t op = ins.opcode;
    return (op >= 0x88 && op <= 0x8B) || op == 0x8D || (op >= 0xB0 && op <= 0xBF) || op == 0xC6 ||
           op == 0xC7 || (op >= 0x50 && op <= 0x5F) || op == 0x63 || op == 0x0FB6 || op == 0x0FB7 ||
           op == 0x0FBE || op == 0x0FBF;
}

struct Pending {
    std::uintptr_t start = 0;
    std::uintptr_t from = 0;
    TRegisterValues registers;
    std::uint8_t flags = 0;
};

class FunctionWalker {
public:
    FunctionWalker(std::uintptr_t entry, TFunctionInfo& info, const TParseOptions& options)
        : entry_(entry), info_(info), options_(options), mode64_(options.mode == TCpuMode::Bits64) {
    }

    bool run() {
        info_ = TFunctionInfo{};
        info_.entryPoint = entry_;
        code_ = options_.codeRanges.empty() ? CodeRangesOfModule(entry_) : options_.codeRanges;
        if (!isCode(entry_)) {
            return fail(entry_, kErrorInvalidParameter, OsErrorText(EINVAL));
        }
        std::uintptr_t ownStart = 0;
        std::uintptr_t ownSize = 0;
        if (FindSymbolExtent(entry_, ownStart, ownSize, &ownName_) && ownSize > 0) {
            ownStart_ = ownStart;
            ownEnd_ = ownStart + ownSize;
        }
        work_.push_back({entry_, 0, {}, kAreaEntry});
        do {
            walkPending();
        } while (options_.mode == kNativeCpuMode && addLandingPads());
        finish();
        return info_.valid;
    }

private:
    void walkPending() {
        while (!work_.empty() && info_.errorCode == 0) {
            const Pending next = work_.back();
            work_.pop_back();
            if (!joinKnownArea(next)) {
                walk(next);
            }
        }
    }

    // The unwinder's tables of every part walked so far (a ".cold" part has tables of its
    // own) give landing pads; true when new ones were queued.
    bool addLandingPads() {
        if (info_.errorCode != 0) {
            return false;
        }
        bool added = false;
        std::vector<std::uintptr_t> starts;
        for (const auto& [start, area] : areas_) {
            starts.push_back(start);
        }
        for (std::uintptr_t start : starts) {
            for (TLandingPad& pad : LandingPadsOf(start)) {
                if (!isCode(pad.pad) || !padsSeen_.insert(pad.pad).second) {
                    continue;
                }
                work_.push_back({pad.pad, pad.tryStart, {}, kAreaLandingPad});
                info_.landingPads.push_back(std::move(pad));
                added = true;
            }
        }
        return added;
    }

    bool fail(std::uintptr_t at, std::uint32_t code, std::string text) {
        info_.valid = false;
        info_.errorAddress = at;
        info_.errorCode = code;
        info_.errorText = std::move(text);
        return false;
    }

    bool isCode(std::uintptr_t address) const { return InCodeRanges(code_, address); }

    // A target that starts or lies inside a known area: merge into it, splitting if needed.
    bool joinKnownArea(const Pending& p) {
        auto it = areas_.upper_bound(p.start);
        if (it == areas_.begin()) {
            return false;
        }
        --it;
        TCodeArea& area = it->second;
        if (p.start > area.end) {
            return false;
        }
        if (p.start == area.start) {
            mergeRegisters(area.registers, p.registers);
            area.flags[0] |= p.flags;
            return true;
        }
        TCodeArea tail = area;
        tail.start = p.start;
        tail.flags[0] = p.flags;
        tail.jumpedFrom = p.from;
        tail.registers = TRegisterValues{}; // values on the fall-through path are not kept
        area.end = p.start - 1;
        areas_.emplace(tail.start, tail);
        return true;
    }

    static void mergeRegisters(TRegisterValues& into, const TRegisterValues& other) {
        for (int r = 0; r < 16; ++r) {
            if (into.value[r] != other.value[r]) {
                into.value[r] = 0;
            }
        }
    }

    // A jump out of the function's own symbol, other than into its split-off ".cold" part,
    // leaves the function: a tail call.
    bool leavesFunction(std::uintptr_t target) const {
        if (ownEnd_ == 0 || (target >= ownStart_ && target < ownEnd_)) {
            return false;
        }
        std::uintptr_t start = 0;
        std::uintptr_t size = 0;
        std::string name;
        return !FindSymbolExtent(target, start, size, &name) ||
               !name.starts_with(ownName_ + ".cold");
    }

    // The end of the symbol that holds an address, 0 when no symbol's extent is known.
    std::uintptr_t symbolEndOf(std::uintptr_t address) const {
        if (address >= ownStart_ && address < ownEnd_) {
            return ownEnd_;
        }
        std::uintptr_t start = 0;
        std::uintptr_t size = 0;
        return FindSymbolExtent(address, start, size) && size > 0 ? start + size : 0;
    }

    void follow(const TInstruction& ins, const TRegisterValues& registers, std::uint8_t flags) {
        const std::uintptr_t target = ins.target;
        if (target == 0 || !isCode(target)) {
            return;
        }
        if (leavesFunction(target)) {
            info_.calls.push_back({ins.address, target, false, true});
            return;
        }
        work_.push_back({target, ins.address, registers, flags});
    }

    void walk(const Pending& p) {
        TCodeArea area;
        area.start = p.start;
        area.end = p.start;
        area.flags[0] = p.flags;
        area.jumpedFrom = p.from;
        area.registers = p.registers;
        if (p.start < ownStart_ || p.start >= ownEnd_) {
            area.flags[0] |= ownEnd_ ? kAreaSeparatePart : 0;
        }
        TRegisterValues regs = p.registers;
        TDecodeOptions decode;
        decode.mode = options_.mode;
        decode.areas = options_.areas;
        decode.registers = &regs;
        TCodeReader reader(decode);
        const std::uintptr_t symbolEnd = symbolEndOf(p.start);
        std::uintptr_t at = p.start;
        std::int64_t bound = -1;
        int caseCount = 0;
        std::uintptr_t relativeTable = 0;
        for (;;) {
            // Straight-line code does not run on into the next function's symbol.
            if (at != p.start && (areas_.contains(at) || !isCode(at) || at == symbolEnd)) {
                break;
            }
            if (++instructions_ > kMaxInstructions) {
                fail(at, kErrorInvalidCode, "Invalid code!");
                break;
            }
            TInstruction ins;
            reader.decode(at, ins);
            if (!ins.valid) {
                fail(at, kErrorInvalidCode, "Invalid code!");
                area.end = at; // the listing shows the byte that stopped the walk
                break;
            }
            area.end = ins.next - 1;
            const std::uint16_t op = ins.opcode;
            if (ins.isCall) {
                const bool noReturn = callsNoReturn(ins.target);
                info_.calls.push_back({ins.address, ins.target, noReturn, false});
                if (noReturn) {
                    break;
                }
                forgetCallerSaved(regs);
            } else if (ins.isJump && ins.relTarget && !isUnconditionalJump(ins)) {
                caseCount = caseCountAfter(bound, op);
                follow(ins, regs, kAreaJumpTarget);
            } else if (isUnconditionalJump(ins)) {
                follow(ins, regs, kAreaJumpTarget);
                break;
            } else if (ins.isJump) {
                readCaseTable(ins, caseCount, relativeTable, regs);
                break;
            } else if (endsPath(ins)) {
                break;
            }
            if (!keepsFlags(ins)) {
                bound = compareBound(ins);
            }
            noteTableBase(ins, regs, relativeTable);
            track(ins, regs);
            at = ins.next;
        }
        areas_.emplace(area.start, area);
    }

    // gcc's position-independent switch: movsxd r, [T + i*4] with T known, add, jmp r.
    void noteTableBase(const TInstruction& ins, const TRegisterValues& regs,
                       std::uintptr_t& table) const {
        if (ins.opcode == 0x63 && mode64_ && ins.memoryForm && ins.scale == 4 && ins.index >= 0 &&
            ins.base >= 0 && ins.base < 16 && regs.value[ins.base] != 0) {
            table = static_cast<std::uintptr_t>(regs.value[ins.base] + ins.displacement);
        }
    }

    void readCaseTable(const TInstruction& ins, int count, std::uintptr_t relativeTable,
                       const TRegisterValues& regs) {
        if (count <= 0 || count > static_cast<int>(kMaxCaseEntries)) {
            return;
        }
        TCaseTable table;
        table.jumpAddress = ins.address;
        const bool absolute = ins.opcode == 0xFF && ins.memoryForm && ins.base < 0 &&
                              ins.index >= 0 && ins.scale == (mode64_ ? 8 : 4);
        const bool relative = !ins.memoryForm && relativeTable != 0;
        if (absolute) {
            table.address = static_cast<std::uintptr_t>(
                static_cast<std::uint64_t>(ins.displacement) & (mode64_ ? ~0ull : 0xFFFFFFFFull));
        } else if (relative) {
            table.address = relativeTable;
        } else {
            return;
        }
        for (int i = 0; i < count; ++i) {
            std::uintptr_t target = 0;
            if (absolute) {
                std::uint64_t entry = 0;
                if (!TryReadMemory(table.address + i * ins.scale, &entry, ins.scale,
                                   options_.areas)) {
                    break;
                }
                target = static_cast<std::uintptr_t>(entry);
            } else {
                std::int32_t entry = 0;
                if (!TryReadMemory(table.address + i * 4, &entry, 4, options_.areas)) {
                    break;
                }
                target = table.address + static_cast<std::intptr_t>(entry);
            }
            if (!isCode(target)) {
                break;
            }
            table.targets.push_back(target);
            work_.push_back({target, ins.address, regs, kAreaCaseTarget});
        }
        info_.caseTables.push_back(std::move(table));
    }

    bool callsNoReturn(std::uintptr_t target) const {
        std::string name;
        if (target == 0 || !GetExportName(0, target, true, name)) {
            return false;
        }
        if (name.ends_with("@plt")) {
            name.resize(name.size() - 4);
        }
        return IsNoReturnFunctionName(name);
    }

    void forgetCallerSaved(TRegisterValues& regs) const {
        for (int r : {0, 1, 2, 6, 7, 8, 9, 10, 11}) {
            if (mode64_ || r < 3) {
                regs.value[r] = 0;
            }
        }
    }

    // Keeps the register values that the function sets to constants and addresses; every
    // other write makes its register unknown.
    void track(const TInstruction& ins, TRegisterValues& regs) const {
        const std::uint16_t op = ins.opcode;
        auto value = [&](std::uint64_t v) { return ins.operandSize == 8 ? v : v & 0xFFFFFFFFull; };
        if (ins.vexMap) {
            regs.value[ins.reg & 15] = 0;
            regs.value[ins.vexRegister & 15] = 0; // blsr and friends write VEX.vvvv
        } else if (op >= 0xB8 && op <= 0xBF) {
            regs.value[OpcodeRegister(ins)] = value(static_cast<std::uint64_t>(ins.immediate));
        } else if (op == 0xC7 && !ins.memoryForm) {
            regs.value[ins.rm] = value(static_cast<std::uint64_t>(ins.immediate));
        } else if (op == 0x8D) {
            regs.value[ins.reg] = ins.memoryAddressKnown ? value(ins.memoryAddress) : 0;
        } else if ((op == 0x8B || op == 0x89) && !ins.memoryForm) {
            const unsigned to = op == 0x8B ? ins.reg : ins.rm;
            const unsigned from = op == 0x8B ? ins.rm : ins.reg;
            regs.value[to] = ins.operandSize >= 4 ? value(regs.value[from]) : 0;
        } else {
            forgetWritten(ins, regs);
        }
    }

    void forgetWritten(const TInstruction& ins, TRegisterValues& regs) const {
        const std::uint16_t op = ins.opcode;
        if (!ins.hasModRM) {
            // Branches, pushes and pops keep the registers a case table's base may sit in.
            if (ins.isJump || ins.relTarget || op == 0x68 || op == 0x6A) {
                return;
            }
            if (op >= 0x50 && op <= 0x5F) {
                regs.value[4] = 0; // the stack pointer moves; a pop also writes its register
                if (op >= 0x58) {
                    regs.value[OpcodeRegister(ins)] = 0;
                }
                return;
            }
            // Implicit operands: string moves, cpuid, cdq, xchg with the accumulator ...
            for (int r : {0, 1, 2, 6, 7}) {
                regs.value[r] = 0;
            }
            regs.value[OpcodeRegister(ins)] = 0;
            return;
        }
        regs.value[ins.reg & 15] = 0;
        if (!ins.memoryForm) {
            regs.value[ins.rm & 15] = 0;
        }
        if (op == 0xF6 || op == 0xF7 || op == 0x0FB0 || op == 0x0FB1 || op == 0x0FA2) {
            regs.value[0] = regs.value[2] = 0;
        }
    }

    // The areas joined to the entry's area with padding gaps at most give lowest and size.
    void finish() {
        info_.areas.clear();
        for (const auto& [start, area] : areas_) {
            info_.areas.push_back(area);
        }
        if (info_.areas.empty()) {
            return;
        }
        std::size_t first = 0;
        while (first < info_.areas.size() && info_.areas[first].start != entry_) {
            ++first;
        }
        if (first == info_.areas.size()) {
            first = 0;
        }
        std::size_t last = first;
        while (first > 0 && info_.areas[first].start - info_.areas[first - 1].end <= kPaddingGap) {
            --first;
        }
        while (last + 1 < info_.areas.size() &&
               info_.areas[last + 1].start - info_.areas[last].end <= kPaddingGap) {
            ++last;
        }
        for (std::size_t i = 0; i < info_.areas.size(); ++i) {
            if (i < first || i > last) {
                info_.areas[i].flags[0] |= kAreaSeparatePart;
            }
        }
        info_.lowest = info_.areas[first].start;
        info_.codeSize = static_cast<std::uint32_t>(info_.areas[last].end - info_.lowest + 1);
        if (info_.errorCode == 0) {
            info_.valid = true;
        }
    }

    std::uintptr_t entry_;
    TFunctionInfo& info_;
    const TParseOptions& options_;
    bool mode64_;
    std::vector<TCodeRange> code_;
    std::uintptr_t ownStart_ = 0;
    std::uintptr_t ownEnd_ = 0;
    std::string ownName_;
    std::map<std::uintptr_t, TCodeArea> areas_;
    std::vector<Pending> work_;
    std::set<std::uintptr_t> padsSeen_;
    std::size_t instructions_ = 0;
};

} // namespace

bool IsNoReturnFunctionName(const std::string& name) {
    static const char* const kExact[] = {
        "__cxa_throw", "__cxa_rethrow", "_Unwind_Resume", "abort", "exit", "_exit", "_Exit",
        "quick_exit", "__stack_chk_fail", "__assert_fail", "std::terminate()", "__cxa_bad_cast",
        "__cxa_bad_typeid", "__cxa_throw_bad_array_new_length", "longjmp", "siglongjmp", "_longjmp",
        "pthread_exit", "__cxa_call_terminate", "__cxa_pure_virtual",
        // the C library's fatal-error and exit routines
        "__libc_fatal", "__fortify_fail", "__chk_fail", "__assert", "__assert_perror_fail",
        "__libc_dynarray_at_failure", "__longjmp_chk", "__libc_start_main", "err", "errx", "verr",
        "verrx", "thrd_exit"};
    static const char* const kPrefixes[] = {"std::__throw_", "qt_assert", "__asan_report_",
                                            "QMessageLogger::fatal", "__ubsan_handle_"};
    for (const char* exact : kExact) {
        if (name == exact) {
            return true;
        }
    }
    for (const char* prefix : kPrefixes) {
        if (name.starts_with(prefix)) {
            // Sanitizer handlers that return unless built to stop are not path ends.
            return !name.starts_with("__ubsan_handle_") || name.find("_abort") != std::string::npos;
        }
    }
    return false;
}

bool ParseFunctionInfo(std::uintptr_t entry, TFunctionInfo& info, const TParseOptions& options) {
    // A failure inside the walk (out of memory on a damaged function) only ends the parse.
    try {
        return FunctionWalker(entry, info, options).run();
    } catch (const std::exception&) {
        info.valid = false;
        return false;
    }
}
