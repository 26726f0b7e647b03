/*
 * Builds a printable stack trace for the current thread or a captured one. Candidate return
 * addresses are either given by the caller or found by ScanRawStack. That scan reads every aligned
 * stack slot through the readable-area map and marks frame-pointer-chain slots as confirmed.
 * TraceStack runs fixed phases over one vector of Entry values: collect, drop repeated blocks,
 * check call sites, link calls to the entries they lead into, drop repeats again, name each entry,
 * and compose aligned text with a checksum. Phases only flag entries as removed, each phase runs
 * only after the previous one succeeded and no cancel is set, and an exception swaps the text for
 * an internal-error report.
 */
#include "crashreport/toolkit/stack/StackTracer.h"

#include "crashreport/toolkit/disasm/DisAsm.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/files/QelZip.h"
#include "crashreport/toolkit/process/SafeRead.h"
#include "crashreport/toolkit/text/StringToolkit.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <set>

namespace {

// digits is a minimum width with zero fill; 1 gives the shortest form, 16 a full 64-bit address.
std::string hexText(std::uintptr_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lx", digits, static_cast<unsigned long>(value));
    return text;
}

// "+n"; built by appending, which also keeps GCC 12's false -Wrestrict alarm away.
std::string plusNumber(std::int64_t value) {
    std::string text = "+";
    return text.append(std::to_string(value));
}

// Text longer than width stays whole, so columns widen rather than cut names.
std::string padRight(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// One candidate while the trace is worked out; innermost first.
struct Entry {
    // Set by collect from the candidate; also the key for recursion removal and for skipping
    // repeats when printing.
    std::uintptr_t address = 0;
    // Confirmed by the frame chain or unwinding; sure entries are never removed by the call-site
    // or linking checks.
    bool sure = false;
    bool returnAddress = true;
    bool outermost = false;
    bool removed = false;
    // Filled by checkCallSites with the target of the call ending at address; 0 when none was
    // found or the entry was not checked.
    std::uintptr_t callTarget = 0;
    TStackItem item;
    // Source line at lookupAddress, 0 when the map has none.
    std::int32_t line = 0;
};

// Lines and names of a return address belong to the call before it.
std::uintptr_t lookupAddress(const Entry& e) {
    // Example: a 5-byte call at 0x401000 returns to 0x401005, and lookup at 0x401004 stays inside
    // the call, even when the call is a function's last instruction.
    return e.returnAddress ? e.address - 1 : e.address;
}

// Where a block of entries repeats right after itself, one repetition goes.
void removeRecursion(std::vector<Entry>& entries) {
    // Each removal restarts the search over the remaining entries. A B A B C becomes A B C. A A A
    // loses its second entry, then its third on the next round.
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<std::size_t> live;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].removed) {
                live.push_back(i);
            }
        }
        for (std::size_t i = 0; i < live.size() && !changed; ++i) {
            for (std::size_t length = 1; i + 2 * length <= live.size() && !changed; ++length) {
                bool same = true;
                for (std::size_t k = 0; k < length && same; ++k) {
                    same = entries[live[i + k]].address == entries[live[i + length + k]].address;
                }
                if (same) {
                    for (std::size_t k = 0; k < length; ++k) {
                        entries[live[i + length + k]].removed = true;
                    }
                    changed = true;
                }
            }
        }
    }
}

// The call instruction that ends right at the return address, when there is one.
bool callEndingAt(std::uintptr_t r, std::uintptr_t& target) {
    // Tries starts from 9 down to 2 bytes before r, earliest first, and takes the first valid call
    // whose following instruction is exactly r. target is left untouched on failure.
    for (std::uintptr_t start = r - 9; start <= r - 2; ++start) {
        TInstruction ins;
        DecodeInstruction(start, ins);
        if (ins.valid && ins.isCall && ins.next == r) {
            target = ins.target;
            return true;
        }
    }
    return false;
}

std::uintptr_t functionStartOf(std::uintptr_t address) {
    const TMfPublic p = FindMapFile(address)->FindPublic(address);
    // 0 when no named public symbol covers the address, which callers treat as an unknown
    // function.
    return p.inUse && !p.name.empty() ? p.address : 0;
}

bool isUnconditionalJump(const TInstruction& ins) {
    // isJump must hold and the opcode must be one of three forms; the 0xFF form counts only when
    // the ModRM reg field is 4.
    return ins.isJump && (ins.opcode == 0xE9 || ins.opcode == 0xEB ||
                          (ins.opcode == 0xFF && ((ins.modRM >> 3) & 7) == 4));
}

// Where a call really lands: through linkage-table stubs and jump thunks.
std::uintptr_t landingOf(std::uintptr_t target) {
    // Follows at most four jumps and returns the last address reached. A target that is not an
    // unconditional jump comes back unchanged, and 0 stays 0.
    for (int hop = 0; hop < 4 && target != 0; ++hop) {
        TInstruction ins;
        DecodeInstruction(target, ins);
        if (ins.valid && ins.opcode == 0x0F1E) { // endbr64
            DecodeInstruction(ins.next, ins);
        }
        if (!ins.valid || !isUnconditionalJump(ins) || ins.target == 0) {
            break;
        }
        target = ins.target;
    }
    return target;
}

// A function that ends in a jump to another one runs that one in its own caller's frame.
bool jumpsOnTo(std::uintptr_t function, std::uintptr_t destination) {
    // Decodes from function up to the nearest of the next public symbol, the module's code end, or
    // 0x4000 bytes. Any jump with a target that lands on destination counts; an undecodable
    // instruction ends the scan with false.
    const TMapFilePtr map = FindMapFile(function);
    const auto& publics = map->publics();
    const auto next =
        std::upper_bound(publics.begin(), publics.end(), function,
                         [](std::uintptr_t a, const TMfPublic& p) { return a < p.address; });
    const std::uintptr_t end =
        std::min(next == publics.end() ? map->codeEnd() : next->address, function + 0x4000);
    TInstruction ins;
    for (std::uintptr_t at = function; at < end; at = ins.next) {
        DecodeInstruction(at, ins);
        if (!ins.valid) {
            return false;
        }
        if (ins.isJump && ins.target != 0 && landingOf(ins.target) == destination) {
            return true;
        }
    }
    return false;
}

// Scanned candidates need a call that ends right at them; every return address gets the call's
// target for linking, which only matters when scanned candidates are present.
void checkCallSites(std::vector<Entry>& entries) {
    // When every entry is sure, nothing is checked and no callTarget is set; TraceStack then skips
    // linking as well.
    const bool scanned =
        std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.sure; });
    for (Entry& e : entries) {
        if (e.removed || !e.returnAddress || (e.sure && !scanned)) {
            continue;
        }
        // A sure entry without a matching call keeps callTarget 0 and is not linked later.
        if (!callEndingAt(e.address, e.callTarget) && !e.sure) {
            e.removed = true;
        }
    }
}

// Whether a call that lands in target can have led to code of function.
bool callReaches(std::uintptr_t target, std::uintptr_t function) {
    return function != 0 && (target == function || jumpsOnTo(target, function));
}

// A call that lands in a known function must lead to one of the entries inside it: the next
// kept one, or one further in when the scanned entries between are stale values of earlier
// calls (those go). A scanned candidate that leads nowhere is stale itself; entries found by
// unwinding are never removed, and the search does not pass them.
void linkCandidates(std::vector<Entry>& entries, const TTraceOptions& options) {
    // Kept indices act as a stack, innermost at the front. For each entry whose call lands on a
    // function start, up to 8 of the latest kept entries are tried, newest first. The search stops
    // at the first match or after testing a sure one. Example: kept X, Y, Z where the call reaches
    // Y's function and Z is scanned: Z is removed and kept becomes X, Y, e.
    constexpr std::size_t kLookBack = 8;
    std::vector<std::size_t> kept; // innermost first
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (options.progress) {
            // This phase reports 250 to 750 per mille.
            options.progress(static_cast<int>(250 + 500 * i / entries.size()));
        }
        if (e.removed) {
            continue;
        }
        const std::uintptr_t target = landingOf(e.callTarget);
        // Entries whose target is unknown or not a function start, and the first entry, are kept
        // without a test.
        if (target != 0 && functionStartOf(target) == target && !kept.empty()) {
            std::size_t reached = kept.size();
            // k-- > 0 walks from the newest kept entry backwards; kept.size() - k bounds the walk
            // to kLookBack entries.
            for (std::size_t k = kept.size(); k-- > 0 && kept.size() - k <= kLookBack;) {
                const Entry& inner = entries[kept[k]];
                if (callReaches(target, functionStartOf(lookupAddress(inner)))) {
                    reached = k;
                    break;
                }
                if (inner.sure) {
                    break;
                }
            }
            // With no match a sure entry is still kept, but nothing between it and earlier entries
            // is removed.
            if (reached == kept.size() && !e.sure) {
                e.removed = true;
                continue;
            }
            if (reached != kept.size()) {
                for (std::size_t k = reached + 1; k < kept.size(); ++k) {
                    entries[kept[k]].removed = true;
                }
                kept.resize(reached + 1);
            }
        }
        kept.push_back(i);
    }
}

struct ModuleNames {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string name;
};

// Each module with a minimal identity is listed once; the comparison ignores letter case.
void noteMinimalMap(const TMapFile& map, std::vector<std::string>& minimalMaps) {
    if (map.minimalId().empty()) {
        return;
    }
    const std::string entry = map.moduleName() + "|" + map.minimalId();
    if (std::none_of(minimalMaps.begin(), minimalMaps.end(),
                     [&](const std::string& known) { return SameTextFolded(known, entry); })) {
        minimalMaps.push_back(entry);
    }
}

void nameEntry(Entry& e, const TTraceOptions& options, std::vector<ModuleNames>& modules,
               std::vector<std::string>& minimalMaps) {
    const std::uintptr_t at = lookupAddress(e);
    TStackItem& item = e.item;
    item.address = e.address;
    auto known = std::find_if(modules.begin(), modules.end(),
                              [at](const ModuleNames& m) { return at >= m.start && at < m.end; });
    if (known == modules.end()) {
        TModuleInfo module;
        if (FindModuleOfAddress(at, module)) {
            modules.push_back({module.start, module.end, FileNamePart(module.fileName)});
            known = modules.end() - 1;
        }
    }
    item.moduleName = known != modules.end() ? known->name : "???";
    item.moduleBase = known != modules.end() ? known->start : 0;
    const TMapFilePtr map = FindMapFile(at);
    noteMinimalMap(*map, minimalMaps);
    const TMfPublic p = map->FindPublic(at);
    if (p.inUse && !p.name.empty()) {
        item.functionName = p.name;
        item.functionStart = p.address;
        // Measured from the printed address, not the lookup address; 0 when the function start is
        // not below it.
        item.relativeAddress = p.address < e.address ? e.address - p.address : 0;
    }
    item.unitName = map->FindSegment(true, at).name;
    std::uintptr_t next = 0;
    e.line = std::max(0, map->FindLine(at, next));
    const std::int32_t startLine = options.showRelLines && item.functionStart
                                       ? map->FunctionFirstLine(item.functionStart, at)
                                       : 0;
    if (startLine > 0 && e.line > 0) {
        item.firstNumber = e.line;
        item.secondNumber = e.line - startLine;
    } else {
        item.secondNumber = e.line;
    }
}

// Removed entries never print, while sure and outermost ones always do. A scanned entry needs a
// function name and a different address from the last printed line, plus a line number when
// hideUglyItems is set.
bool printable(const Entry& e, const TTraceOptions& options, std::uintptr_t previous) {
    if (e.removed) {
        return false;
    }
    if (e.sure || e.outermost) {
        return true;
    }
    return !e.item.functionName.empty() && !(options.hideUglyItems && e.line == 0) &&
           e.address != previous;
}

std::string relativeLineText(const TStackItem& item) {
    if (item.firstNumber > 0) {
        return plusNumber(item.secondNumber);
    }
    return item.secondNumber > 0 ? std::to_string(item.secondNumber) : std::string();
}

// The first pass picks the printed entries and each column's width; the second pads every column
// to it. The offset column appears only when some item has a nonzero relative address. The
// checksum starts as the first line's value, and each further value is run through CRC-32 on top
// of it.
void compose(const std::vector<Entry>& entries, const TTraceOptions& options,
             TTraceResult& result) {
    std::uintptr_t previous = 0;
    std::vector<const Entry*> printed;
    for (const Entry& e : entries) {
        if (printable(e, options, previous)) {
            printed.push_back(&e);
            previous = e.address;
        }
    }
    std::size_t offsetWidth = 0, moduleWidth = 0, unitWidth = 0, lineWidth = 0, relWidth = 0;
    for (const Entry* e : printed) {
        const TStackItem& item = e->item;
        if (item.relativeAddress > 0) {
            offsetWidth = std::max(offsetWidth, hexText(item.relativeAddress, 1).size());
        }
        moduleWidth = std::max(moduleWidth, item.moduleName.size());
        unitWidth = std::max(unitWidth, item.unitName.size());
        if (item.firstNumber > 0) {
            lineWidth = std::max(lineWidth, std::to_string(item.firstNumber).size());
        }
        relWidth = std::max(relWidth, relativeLineText(item).size());
    }
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const TStackItem& item = printed[i]->item;
        std::string line = hexText(item.address, 16) + " ";
        if (options.showRelAddrs && offsetWidth > 0) {
            line.append("+").append(hexText(item.relativeAddress, static_cast<int>(offsetWidth)));
            line.append(" ");
        }
        line += padRight(item.moduleName, moduleWidth + 1) + padRight(item.unitName, unitWidth + 1);
        if (options.showRelLines) {
            line +=
                padLeft(item.firstNumber > 0 ? std::to_string(item.firstNumber) : "", lineWidth) +
                " ";
        }
        line += padLeft(relativeLineText(item), relWidth) + " " + item.functionName;
        // Lines are joined with CRLF and no separator follows the last one.
        result.text += (i ? "\r\n" : "") + line;
        result.items.push_back(item);
        const std::uint32_t value = StackItemChecksum(item);
        result.checksum = i == 0 ? value : UpdateCrc32(result.checksum, &value, sizeof value);
        if (i == 0) {
            result.firstChecksum = value;
        }
        result.hasLine = result.hasLine || printed[i]->line > 0;
        if (item.functionStart != 0 && result.firstFunctionStart == 0) {
            result.firstFunctionEntry = item.address;
            result.firstFunctionStart = item.functionStart;
        }
    }
}

// The stack's top is its lowest address plus its size; 0 when the thread's attributes are
// unavailable.
std::uintptr_t stackBase() {
    pthread_attr_t attributes;
    void* address = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<std::uintptr_t>(address) + size;
}

// Without a stack low, the scan starts at the frame of TraceStack's caller.
void collect(std::vector<Entry>& entries, const TTraceOptions& options,
             std::uintptr_t callerStack) {
    // ScanRawStack lists outermost first, so the result is reversed to match preCollected's
    // innermost-first order. Scanned candidates must be code addresses that look like call sites,
    // while confirmed ones pass unchecked.
    TDAPreStackItem scanned;
    const TDAPreStackItem* candidates = options.preCollected;
    if (!candidates) {
        // From the caller's frame up every candidate counts, the innermost one too.
        ScanRawStack(options.stackLow ? options.stackLow : callerStack, options.stackHigh,
                     options.framePointer, scanned, false, 0);
        std::reverse(scanned.begin(), scanned.end());
        candidates = &scanned;
    }
    for (const TPreStackItem& c : *candidates) {
        if (options.progress) {
            // This phase reports 0 to 250 per mille.
            options.progress(
                static_cast<int>(250 * (&c - candidates->data()) / candidates->size()));
        }
        if (!c.frameConfirmed && (!IsCodeAddress(c.address) || !LooksLikeCallSite(c.address))) {
            continue;
        }
        Entry& e = entries.emplace_back();
        e.address = c.address;
        e.sure = c.frameConfirmed;
        e.returnAddress = c.returnAddress;
    }
    if (options.outermostAddress != 0) {
        Entry& outer = entries.emplace_back();
        outer.address = options.outermostAddress;
        outer.sure = outer.outermost = true;
        outer.returnAddress = false; // a code address of its own, such as the thread's start
    }
}

} // namespace

// Offsets from the function start or module base, plus lower-cased names, make the value
// independent of load address and letter case.
std::uint32_t StackItemChecksum(const TStackItem& item) {
    if (item.functionStart == 0 || item.moduleName.empty() || item.functionName.empty()) {
        return static_cast<std::uint32_t>(item.address - item.moduleBase);
    }
    std::uint32_t value = static_cast<std::uint32_t>(item.address - item.functionStart);
    for (const std::string* text : {&item.moduleName, &item.unitName, &item.functionName}) {
        const std::string lower = LowerText(*text);
        value = UpdateCrc32(value, lower.data(), lower.size());
    }
    return value;
}

std::string StackAddrToText(std::uintptr_t address, bool showRelAddrs, bool showRelLines) {
    std::string text = hexText(address, 16);
    const TMapFilePtr map = FindMapFile(address);
    if (!map->valid()) {
        return text + (showRelAddrs ? " +0" : "") + " ???";
    }
    const TMfPublic p = map->FindPublic(address);
    if (showRelAddrs) {
        text.append(" +").append(hexText(p.inUse ? address - p.address : 0, 1));
    }
    text.append(" ").append(FileNamePart(map->moduleName())).append(" ");
    text.append(map->FindSegment(true, address).name).append(" ");
    std::uintptr_t next = 0;
    const std::int32_t line = map->FindLine(address, next);
    if (line > 0) {
        text += std::to_string(line) + " ";
    }
    if (showRelLines) {
        // A missing first line gives +0 rather than the plain line number.
        const std::int32_t startLine = p.inUse ? map->FunctionFirstLine(p.address, address) : 0;
        text.append(plusNumber(startLine > 0 ? line - startLine : 0)).append(" ");
    }
    return text + p.name;
}

std::string InternalErrorText(const std::string& routine, bool showRelAddrs, bool showRelLines,
                              std::uintptr_t originalLocation) {
    std::string text = ">> internal error in " + routine;
    if (originalLocation != 0) {
        text += "\r\n>> original exception location: \r\n" +
                StackAddrToText(originalLocation, showRelAddrs, showRelLines);
    }
    return text;
}

// low defaults to this function's frame and high to the stack base, and the whole span must be
// readable in one maps snapshot, else 0. The frame-pointer chain is walked first: each frame holds
// the saved frame pointer at fp and a return slot at fp + 8. The chain must rise strictly and stay
// below high.
int ScanRawStack(std::uintptr_t low, std::uintptr_t high, std::uintptr_t framePointer,
                 TDAPreStackItem& items, bool stopAtValue, std::uintptr_t stopValue) {
    items.clear();
    low = low ? low : reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    high = high ? high : stackBase();
    const TDATryRead readable = BuildReadableAreas();
    if (high <= low || !IsRangeReadable(readable, low, high - low)) {
        return 0;
    }
    std::set<std::uintptr_t> chainSlots;
    for (std::uintptr_t fp = framePointer; fp > low && fp + 16 <= high;) {
        std::uintptr_t saved = 0;
        if (!TryReadMemory(fp, &saved, sizeof saved, &readable)) {
            break;
        }
        chainSlots.insert(fp + 8);
        if (saved <= fp || saved >= high) {
            break;
        }
        fp = saved;
    }
    const auto snapshot = std::make_unique<TAddressSnapshot>();
    TakeAddressSnapshot(*snapshot);
    // Example: high 0x7ffd1005 gives a first slot of 0x7ffd0ffd & ~7 = 0x7ffd0ff8.
    for (std::uintptr_t slot = (high - 8) & ~std::uintptr_t{7}; slot >= low; slot -= 8) {
        std::uintptr_t value = 0;
        if (!TryReadMemory(slot, &value, sizeof value, &readable)) {
            continue;
        }
        if (stopAtValue && value == stopValue) {
            break;
        }
        if (value > 7 && snapshot->isCode(value) && LooksLikeCallSite(value)) {
            const bool confirmed = chainSlots.count(slot) > 0;
            items.push_back({confirmed, value});
            if (confirmed) {
                // The slot just below a chain return slot is that frame's fp, holding the saved
                // frame pointer, so it is skipped.
                slot -= 8;
            }
        }
    }
    // The count excludes the last item found, the innermost one; an empty scan gives 0.
    return std::max(0, static_cast<int>(items.size()) - 1);
}

// The own frame marks where the default scan starts, below the tracer's own frames. Progress
// always ends at 1000, even after a cancel or an internal error.
void TraceStack(const TTraceOptions& options, TTraceResult& result) {
    result = {};
    const auto ownFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    std::vector<Entry> entries;
    std::vector<ModuleNames> modules;
    const auto phase = [&](const char* name, auto&& body) {
        if (options.cancel && *options.cancel) {
            return false;
        }
        try {
            body();
            return true;
        } catch (...) {
            result.text =
                InternalErrorText(name, options.showRelAddrs, options.showRelLines,
                                  options.hasOriginalLocation ? options.originalLocation : 0);
            return false;
        }
    };
    // && stops the chain at the first phase that returns false.
    phase("CollectPossibleStackItems", [&] { collect(entries, options, ownFrame); }) &&
        phase("RemoveRecursiveStackAreas", [&] { removeRecursion(entries); }) &&
        phase("InDeepChecks", [&] { checkCallSites(entries); }) &&
        phase("RealizeOptimalLinkChains",
              [&] {
                  // A trace that unwinding found whole has nothing to link.
                  if (std::any_of(entries.begin(), entries.end(),
                                  [](const Entry& e) { return !e.sure && !e.removed; })) {
                      linkCandidates(entries, options);
                  }
              }) &&
        phase("RemoveRecursiveAreas", [&] { removeRecursion(entries); }) &&
        phase("FillFinalOutput",
              [&] {
                  for (Entry& e : entries) {
                      if (!e.removed) {
                          nameEntry(e, options, modules, result.minimalMaps);
                          if (result.innermostAddress == 0) {
                              // Entries are innermost first, so this takes the first entry that
                              // survived.
                              result.innermostAddress = e.address;
                          }
                      }
                  }
              }) &&
        phase("ComposeResult", [&] { compose(entries, options, result); });
    if (options.progress) {
        options.progress(1000);
    }
}

// options is taken by value, so the caller's copy keeps its fields. preCollected points at local
// frames that live until TraceStack returns.
void TraceCapturedThread(const TThreadCapture& capture, TTraceOptions options,
                         TTraceResult& result) {
    TDAPreStackItem frames;
    for (std::size_t i = 0; i < capture.frameCount; ++i) {
        const TCapturedFrame& f = capture.frames[i];
        frames.push_back({f.sure, f.address, f.returnAddress});
    }
    options.preCollected = &frames;
    options.stackLow = capture.stackLow;
    options.stackHigh = capture.stackHigh;
    options.framePointer = capture.framePointer;
    TraceStack(options, result);
}
