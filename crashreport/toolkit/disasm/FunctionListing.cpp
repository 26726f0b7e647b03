/*
 * Turns a function parsed by ParseFunctionInfo into a text listing. The listing has labels, case
 * tables and catch handlers, puts a '>' marker on the instruction that holds the exception
 * address, and adds a source-line column when a line-number provider is set. ParseFunction parses
 * first. ListingComposer then gathers the label addresses in its constructor, and compose walks
 * the areas in order, decoding each one afresh. Every output line passes through add, which
 * together with cutBeforeException keeps a window around the exception line when a line limit is
 * set. The provider sits in one atomic shared by all listings and is loaded on every lookup.
 */
#include "crashreport/toolkit/disasm/FunctionParser.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <atomic>
#include <set>

namespace {

// Null means no line numbers: lineOf returns 0 and the line column is left out entirely.
std::atomic<TLineNumberProvider> lineNumbers{nullptr};

constexpr const char* kSeparator = "; ---------------------------------------------------------";
constexpr const char* kCut = "[...]";
constexpr const char* kComposeError =
    "Internal error in ParseFunction while composing the disassembling string...  :-(";

int lineOf(std::uintptr_t address) {
    const TLineNumberProvider provider = lineNumbers.load();
    return provider ? provider(address) : 0;
}

class ListingComposer {
public:
    ListingComposer(const TFunctionInfo& info, std::uintptr_t exceptionAddress,
                    const TListingOptions& options)
        : info_(info), exception_(exceptionAddress), options_(options),
          markAt_(AddressText(0, options.parse.mode).size() + 1) {
        for (const TCodeArea& area : info.areas) {
            // Only areas reached by a jump, a case table or the unwinder get a label; plain
            // fall-through starts do not.
            if (area.flags[0] & (kAreaJumpTarget | kAreaCaseTarget | kAreaLandingPad)) {
                labels_.insert(area.start);
            }
        }
        for (const TCaseTable& table : info.caseTables) {
            labels_.insert(table.targets.begin(), table.targets.end());
        }
        lineWidth_ = lineColumnWidth();
    }

    std::string compose() {
        const std::string name = InstructionTargetName(info_.entryPoint);
        add(name.empty() ? "sub_" + hex(info_.entryPoint) : "public " + name);
        std::uintptr_t previousEnd = 0;
        for (const TCodeArea& area : info_.areas) {
            // A separator marks a gap between areas; the first area has no predecessor, which
            // previousEnd 0 stands for.
            if (previousEnd != 0 && area.start != previousEnd + 1) {
                add(kSeparator);
            }
            listArea(area);
            previousEnd = area.end;
            // Once the window after the exception is full, the remaining areas are skipped.
            if (cutAtEnd_) {
                break;
            }
        }
        return join();
    }

private:
    std::string hex(std::uintptr_t value) const { return AddressText(value, options_.parse.mode); }

    std::string label(std::uintptr_t address) const { return "loc_" + hex(address); }

    // Digits of the largest line number the listing can show; 0 without line numbers.
    int lineColumnWidth() const {
        if (!lineNumbers.load() || info_.areas.empty()) {
            return 0;
        }
        int line = lineOf(info_.areas.back().end);
        if (line <= 0) {
            line = lineOf(exception_) * 10;
        }
        return line > 0 ? static_cast<int>(std::to_string(line).size()) : 0;
    }

    void listArea(const TCodeArea& area) {
        if (area.start == info_.entryPoint) {
            add(label(area.start) + ":  ; function entry point");
        } else if (labels_.contains(area.start)) {
            add(label(area.start) + ":");
        }
        listHandlers(area.start);
        TDecodeOptions decode;
        decode.mode = options_.parse.mode;
        decode.areas = options_.parse.areas;
        TCodeReader reader(decode);
        // Decoding runs through the area's last byte, with ins.next moving at forward one
        // instruction at a time.
        for (std::uintptr_t at = area.start; at <= area.end && !cutAtEnd_;) {
            TInstruction ins;
            reader.decode(at, ins);
            // A label inside an area marks a target that split it; the start's label was already
            // written above.
            if (at != area.start && labels_.contains(at)) {
                add(label(at) + ":");
            }
            addInstruction(ins);
            listCaseTable(ins.address);
            at = ins.next;
        }
    }

    // The address column, then a marker column (">" at the exception), then line numbers.
    void addInstruction(const TInstruction& ins) {
        std::string text = InstructionText(ins);
        const bool isException = exception_ >= ins.address && exception_ < ins.next;
        // The marker overwrites the column after the address, and only when the text is long
        // enough to reach it.
        if (text.size() > markAt_ && isException) {
            text[markAt_] = '>';
        }
        if (lineWidth_ > 0) {
            const int line = lineOf(ins.address);
            const std::string column = line > 0 && line != lastLine_
                                           ? IntToStrFill(line, lineWidth_, '0')
                                           : std::string(static_cast<std::size_t>(lineWidth_), ' ');
            lastLine_ = line > 0 ? line : lastLine_;
            text.insert(markAt_ + 1, column);
        }
        add(text);
        // exceptionLine_ is set only if add kept the line; its index is what both cuts count from.
        if (isException && !cutAtEnd_) {
            exceptionLine_ = static_cast<int>(lines_.size()) - 1;
            cutBeforeException();
        }
    }

    // The exception types a landing pad catches; catch (...) is the default entry.
    void listHandlers(std::uintptr_t pad) {
        for (const TLandingPad& landing : info_.landingPads) {
            if (landing.pad != pad) {
                continue;
            }
            for (const std::string& type : landing.catches) {
                // An empty type is the catch-all entry and is listed as else.
                if (type.empty()) {
                    add("  else " + label(pad));
                } else {
                    add("  on " + (type == "?" ? std::string("EUnknown") : type) + " do " +
                        label(pad));
                }
            }
            // Only the first landing-pad record for this address is listed.
            return;
        }
    }

    void listCaseTable(std::uintptr_t jumpAddress) {
        for (const TCaseTable& table : info_.caseTables) {
            if (table.jumpAddress != jumpAddress) {
                continue;
            }
            for (std::size_t i = 0; i < table.targets.size(); ++i) {
                add("  dd " + label(table.targets[i]) + (i == 0 ? "  ; case jump table" : ""));
            }
        }
    }

    // With a line limit n: more than n * 12 / 10 lines before the exception line are cut
    // back to n, so that n + 1 remain with it.
    void cutBeforeException() {
        const int n = options_.lineLimit;
        // Example: n = 10 gives a threshold of 12; an exception at index 30 erases 20 lines and
        // ends up at index 10, while one at index 12 or less keeps every earlier line. The header
        // line can be erased too.
        if (n > 0 && exceptionLine_ > n * 12 / 10) {
            lines_.erase(lines_.begin(), lines_.begin() + (exceptionLine_ - n));
            exceptionLine_ = n;
            cutAtStart_ = true;
        }
    }

    // ... and at most n lines follow it.
    void add(std::string line) {
        if (cutAtEnd_) {
            return;
        }
        const int n = options_.lineLimit;
        // The difference counts the exception line itself: with n = 10 and the exception at index
        // 10, lines are kept up to size 21, and the next one, which would be the 11th after it, is
        // refused. Every later add then returns at once.
        if (n > 0 && exceptionLine_ >= 0 && static_cast<int>(lines_.size()) - exceptionLine_ > n) {
            cutAtEnd_ = true;
            return;
        }
        lines_.push_back(std::move(line));
    }

    std::string join() const {
        std::string text;
        if (cutAtStart_) {
            // [...] marks each end where lines were dropped.
            text += std::string(kCut) + "\r\n";
        }
        for (const std::string& line : lines_) {
            text += line + "\r\n";
        }
        if (cutAtEnd_) {
            text += std::string(kCut) + "\r\n";
        }
        return text;
    }

    const TFunctionInfo& info_;
    std::uintptr_t exception_;
    const TListingOptions& options_;
    std::size_t markAt_; // the column right after the address
    int lineWidth_ = 0;
    int lastLine_ = 0;
    std::set<std::uintptr_t> labels_;
    std::vector<std::string> lines_;
    int exceptionLine_ = -1;
    bool cutAtStart_ = false;
    bool cutAtEnd_ = false;
};

} // namespace

void SetLineNumberProvider(TLineNumberProvider provider) {
    lineNumbers.store(provider);
}

std::string ParseFunction(std::uintptr_t entry, std::uintptr_t exceptionAddress,
                          TFunctionInfo& info, const TListingOptions& options) {
    // info is filled before composing starts, so the caller keeps the parse result even if
    // composing fails.
    ParseFunctionInfo(entry, info, options.parse);
    // No areas means nothing to list; the result is an empty string rather than an error text.
    if (info.areas.empty()) {
        return {};
    }
    try {
        return ListingComposer(info, exceptionAddress, options).compose();
    } catch (...) {
        // Any exception while composing becomes this fixed text instead of propagating.
        return kComposeError;
    }
}
