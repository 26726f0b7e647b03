/*
 * Builds the plain-text parts of the bug report: register lists, hex dumps of memory up to the end
 * of its mapping, and the report composed from a header list and a section list. Lines are joined
 * by CR LF.
 */
#include "crashreport/report/ReportSections.h"

#include "crashreport/settings/QEFields.h"
#include "crashreport/toolkit/text/NumberText.h"
#include "crashreport/toolkit/process/SafeRead.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

std::string hex16(std::uint64_t value) {
    // Keeps the zero-filled digits without the first character of Int64ToHexFill's text.
    return Int64ToHexFill(static_cast<std::int64_t>(value), 16, '0').substr(1);
}

std::string hex2(std::uint8_t value) {
    static const char digits[] = "0123456789abcdef";
    return {digits[value >> 4], digits[value & 15]};
}

// With count 10, bytes 0 to 9 print, the "- " divider appears because byte 8 exists, and columns
// 10 to 15 become three blanks each so the character column lines up; with count 5 the divider is
// two blanks.
std::string stackDumpLine(std::uintptr_t address, const std::uint8_t* bytes, std::size_t count) {
    std::string line = hex16(address) + "  ";
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 8) {
            line += i < count ? "- " : "  ";
        }
        line += i < count ? hex2(bytes[i]) + " " : "   ";
    }
    line += " ";
    for (std::size_t i = 0; i < count; ++i) {
        line += bytes[i] >= 33 && bytes[i] <= 126 ? static_cast<char>(bytes[i]) : '.';
    }
    return line;
}

std::string stripTrailingBlanks(std::string line) {
    // Removes carriage returns too, so a CR LF line split on LF is not rejoined with a doubled CR.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

std::vector<std::pair<std::string, std::string>> listItems(TIQEFields& list) {
    std::vector<std::pair<std::string, std::string>> items;
    list.Lock();
    for (int i = 0; i < list.ItemCount(); ++i) {
        const std::string name = list.ItemName(i);
        items.emplace_back(name, list.GetContent(name));
    }
    list.Unlock();
    return items;
}

} // namespace

std::string CpuRegistersText(const TThreadRegisters& registers) {
    static const std::array<const char*, TThreadRegisters::Count> names = {
        "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8",
        "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rip"};
    std::string text;
    for (int i = 0; i < TThreadRegisters::Count; ++i) {
        std::string name = names[i];
        // Pads r8 and r9 to three characters so each "=" lines up.
        name.resize(3, ' ');
        text += (i ? "\r\n" : "") + name + " = " + hex16(registers.values[i]);
    }
    return text;
}

std::uintptr_t MemoryRegionEnd(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t low = 0;
        std::uintptr_t high = 0;
        char dash = 0;
        // The first line whose hex low-high range holds the address gives its end; the result is 0
        // when no line does or the file cannot be read.
        if (fields >> std::hex >> low >> dash >> high && address >= low && address < high) {
            return high;
        }
    }
    return 0;
}

std::string StackDumpText(std::uintptr_t start, std::uintptr_t regionEnd) {
    std::string text;
    for (int line = 0; line < 20 && start < regionEnd; ++line, start += 16) {
        std::array<std::uint8_t, 16> bytes{};
        // With start 0x1000 and end 0x1008 only 8 bytes are asked for; that short line prints and
        // the loop stops, so at most 20 lines of 16 bytes appear.
        const std::size_t wanted = std::min<std::uintptr_t>(16, regionEnd - start);
        const std::size_t count = ReadMemoryPrefix(start, bytes.data(), wanted);
        text += (line ? "\r\n" : "") + stackDumpLine(start, bytes.data(), count);
        if (count < 16) {
            break;
        }
    }
    return text;
}

std::string FoldToOneLine(const std::string& text) {
    std::string folded = text;
    std::replace(folded.begin(), folded.end(), '\r', ' ');
    std::replace(folded.begin(), folded.end(), '\n', ' ');
    // Erases one blank per double blank until none is left, so "a\r\nb" becomes "a  b", then "a
    // b".
    for (std::size_t at; (at = folded.find("  ")) != std::string::npos;) {
        folded.erase(at, 1);
    }
    return folded;
}

std::string ComposeBugReport(TIQEFields& header, TIQEFields& sections) {
    const auto fields = listItems(header);
    std::size_t width = 0;
    for (const auto& field : fields) {
        width = std::max(width, field.first.size());
    }
    std::string report;
    for (const auto& [key, value] : fields) {
        std::string paddedKey = key;
        // Keys are padded to one past the longest: with keys os and user, the lines start "os   :
        // " and "user : ".
        paddedKey.resize(width + 1, ' ');
        report += (report.empty() ? "" : "\r\n") + paddedKey + ": " + FoldToOneLine(value);
    }
    for (const auto& [name, text] : listItems(sections)) {
        report += "\r\n\r\n" + name + (name.find(':') == std::string::npos ? ":" : "");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            report += "\r\n" + stripTrailingBlanks(line);
        }
    }
    return report;
}
