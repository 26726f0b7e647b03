#pragma once

#include "crashreport/report/ReportStackTracer.h"

#include <cstdint>
#include <string>

class TIQEFields;

// Section texts of the bug report and the composed report. Lines are joined by CR LF.

// One line per register, "rax = " and 16 lower-case hexadecimal digits, rip last.
std::string CpuRegistersText(const TThreadRegisters& registers);

// The end of the readable memory region that holds the address (0 when none holds it).
std::uintptr_t MemoryRegionEnd(std::uintptr_t address);
// Up to 20 lines of 16 bytes from the address to the region's end; bytes that cannot be read
// count as past the end.
std::string StackDumpText(std::uintptr_t start, std::uintptr_t regionEnd);

// A header value on one line: line breaks become blanks, double blanks single ones.
std::string FoldToOneLine(const std::string& text);

// The header, one padded "key: value" line per field, then every section under its name with
// trailing blanks stripped from each line.
std::string ComposeBugReport(TIQEFields& header, TIQEFields& sections);
