/*
 * Builds the header of a bug report as key/value fields and stores them in the exception's header
 * list. WriteBugReportHeader gathers the date/time, then the machine fields from the exception's
 * header sources, then the exception fields into a local THeaderList, and inserts them in that
 * order. Each field goes through addField, so a source that is missing or throws drops only its
 * own field. A process-wide atomic counter numbers the headers, and HeadersWritten reads it.
 * DurationText, ProcessorField and PhysicalMemoryText turn raw seconds, cpuinfo text and meminfo
 * text into field values.
 */
#include "crashreport/report/BugReportHeader.h"

#include "crashreport/report/BugReportPlugins.h"
#include "crashreport/report/QEException.h"
#include "crashreport/report/ReportSections.h"
#include "crashreport/report/ReportServices.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/text/NumberText.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>

#ifndef TAMBERLY_FILE_VERSION
// With no version defined by the build, an exception without version text gets no "version" field.
#define TAMBERLY_FILE_VERSION ""
#endif

void THeaderList::Add(const std::string& key, const std::string& value) {
    // count_ is the number of used slots and pairs_.size() is the capacity. Growth starts at 64
    // and then goes up by half, e.g. 64 used slots become 96.
    if (count_ == pairs_.size()) {
        pairs_.resize(count_ == 0 ? 64 : count_ * 3 / 2);
    }
    pairs_[count_++] = {key, value};
}

// Gives the two largest units from the largest nonzero one, skipping a zero part. E.g. 90061 s
// gives 1 day and 25 % 24 = 1 hour, so "1 day 1 hour ". 7200 s gives "2 hours " and 0 s gives "".
// The text keeps a trailing blank.
std::string DurationText(std::int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    struct Part {
        std::int64_t count;
        const char* unit;
    };
    Part pair[2] = {{seconds / 86400, "day"}, {(seconds / 3600) % 24, "hour"}};
    if (pair[0].count == 0) {
        pair[0] = pair[1];
        pair[1] = {(seconds / 60) % 60, "minute"};
        if (pair[0].count == 0) {
            pair[0] = pair[1];
            pair[1] = {seconds % 60, "second"};
        }
    }
    std::string text;
    for (const Part& part : pair) {
        if (part.count != 0) {
            text +=
                std::to_string(part.count) + " " + part.unit + (part.count == 1 ? "" : "s") + " ";
        }
    }
    return text;
}

// Counts the "processor" lines and keeps the first "model name". Four processor lines with name X
// give ("processors", "4x X"). The count is clamped to 1..16, and there is no field without a
// name.
std::optional<std::pair<std::string, std::string>> ProcessorField(const std::string& cpuInfo) {
    std::istringstream lines(cpuInfo);
    std::string name;
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        TrimText(key);
        if (key == "processor") {
            ++count;
        } else if (key == "model name" && name.empty()) {
            name = FoldToOneLine(line.substr(colon + 1));
            TrimText(name);
        }
    }
    if (name.empty()) {
        return std::nullopt;
    }
    count = std::clamp(count, 1, 16);
    if (count == 1) {
        return std::make_pair(std::string("processor"), name);
    }
    return std::make_pair(std::string("processors"), std::to_string(count) + "x " + name);
}

std::string PhysicalMemoryText(const std::string& memInfo) {
    std::istringstream lines(memInfo);
    std::int64_t totalKiB = -1;
    std::int64_t availableKiB = -1;
    // Reads "key value" pairs and skips up to 64 more characters of each line. Parsing stops at
    // the first value that is not a number.
    for (std::string key; lines >> key;) {
        std::int64_t value = 0;
        if (!(lines >> value)) {
            break;
        }
        if (key == "MemTotal:") {
            totalKiB = value;
        } else if (key == "MemAvailable:") {
            availableKiB = value;
        }
        lines.ignore(64, '\n');
    }
    // Both values are needed; otherwise the field is added with an empty value.
    if (totalKiB < 0 || availableKiB < 0) {
        return {};
    }
    // Rounds KiB to the nearest MiB, e.g. (8000000 + 512) / 1024 = 7812.
    const auto mib = [](std::int64_t kib) { return std::to_string((kib + 512) / 1024); };
    return mib(availableKiB) + "/" + mib(totalKiB) + " MB (free/total)";
}

namespace {

// Shared by all threads; each header written takes the next number through the "exception number"
// field.
std::atomic<std::uint64_t> headersWritten = 0;

std::string twoDigits(int value) {
    return IntToStrFill(value, 2, '0');
}

std::string dateTimeText(const TLocalTime& t) {
    return IntToStrFill(t.year, 4, '0') + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + ", " +
           twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second) + ", " +
           std::to_string(t.millisecond) + "ms";
}

std::string programUpTime(std::int64_t milliseconds) {
    const std::string text = DurationText(milliseconds / 1000);
    // Under a second DurationText is empty, so 750 ms shows as "750 milliseconds".
    return text.empty() ? std::to_string(milliseconds) + " milliseconds" : text;
}

std::string commandLineText(const std::vector<std::string>& arguments) {
    // Only a program started with arguments gets the field. The program's own path is kept in
    // front, and parts are joined by single blanks.
    if (arguments.size() < 2) {
        return {};
    }
    std::string text;
    for (const std::string& argument : arguments) {
        text += (text.empty() ? "" : " ") + argument;
    }
    return text;
}

// Adds one field; a source that fails leaves only its own field out.
template <typename Compute>
void addField(THeaderList& list, const std::string& key, Compute&& compute) {
    // Any exception from a source or from Add is swallowed here, so the header is still written.
    try {
        const std::optional<std::string> value = compute();
        if (value) {
            list.Add(key, *value);
        }
    } catch (...) {
    }
}

// For a std::function this is false when no source was set.
template <typename Source> bool given(const Source& source) {
    return static_cast<bool>(source);
}

void addMachineFields(THeaderList& list, const THeaderSources& s) {
    using Text = std::optional<std::string>;
    // An unset source omits the field, while a source that returns "" still adds the field with an
    // empty value.
    const auto text = [](const std::function<std::string()>& source) -> Text {
        return given(source) ? Text(source()) : std::nullopt;
    };
    addField(list, "computer name", [&] { return text(s.computerName); });
    // These two fields are always present and always empty.
    addField(list, "wts client name", [] { return Text(""); });
    addField(list, "user name", [&] { return text(s.userName); });
    addField(list, "registered owner", [] { return Text(""); });
    addField(list, "operating system", [&] { return text(s.operatingSystem); });
    addField(list, "system language", [&] { return text(s.systemLanguage); });
    addField(list, "system up time", [&]() -> Text {
        if (!given(s.systemUpSeconds)) {
            return std::nullopt;
        }
        const auto seconds = s.systemUpSeconds();
        // A set source that yields no seconds adds an empty field rather than omitting it.
        return seconds ? DurationText(*seconds) : std::string();
    });
    addField(list, "program up time", [&]() -> Text {
        return given(s.programUpMilliseconds) ? Text(programUpTime(s.programUpMilliseconds()))
                                              : std::nullopt;
    });
    // The key itself depends on the processor count, so this field is added directly with the same
    // swallowing of failures.
    try {
        if (given(s.cpuInfo)) {
            if (const auto processor = ProcessorField(s.cpuInfo())) {
                list.Add(processor->first, processor->second);
            }
        }
    } catch (...) {
    }
    addField(list, "physical memory", [&]() -> Text {
        return given(s.memInfo) ? Text(PhysicalMemoryText(s.memInfo())) : std::nullopt;
    });
    addField(list, "free disk space", [&] { return text(s.freeDiskSpace); });
    addField(list, "display mode", [&] { return text(s.displayMode); });
    addField(list, "process id", [&]() -> Text {
        // Hexadecimal with at least one digit.
        return given(s.processId) ? Text(CardToHexFill(s.processId(), 1, '0')) : std::nullopt;
    });
    addField(list, "allocated memory", [&]() -> Text {
        return given(s.allocatedMemory) ? Text(SizeToText(s.allocatedMemory())) : std::nullopt;
    });
    addField(list, "command line", [&]() -> Text {
        const std::string line = given(s.commandLine) ? commandLineText(s.commandLine()) : "";
        return line.empty() ? std::nullopt : Text(line);
    });
    addField(list, "executable", [&]() -> Text {
        return given(s.executablePath) ? Text(ExtractName(s.executablePath())) : std::nullopt;
    });
    addField(list, "exec. date/time", [&]() -> Text {
        return given(s.executableDateTime) ? Text(s.executableDateTime() + "\r\n") : std::nullopt;
    });
}

void addExceptionFields(THeaderList& list, TIQEException& exception, const THeaderSources& s) {
    using Text = std::optional<std::string>;
    addField(list, "version", [&]() -> Text {
        // The exception's own version text wins over the build's; with both empty, the field is
        // left out.
        const std::string version = exception.GetVersionText().empty()
                                        ? std::string(TAMBERLY_FILE_VERSION)
                                        : exception.GetVersionText();
        return version.empty() ? std::nullopt : Text(version);
    });
    addField(list, "compiled with", [&] { return Text(s.compiledWith); });
    addField(list, "qelExcept version", [] { return Text("3.0l"); });
    // Plugin fields keep their listed order, and a failing plugin loses only its own field.
    for (const TBugReportPlugin& plugin :
         ListedBugReportPlugins(exception.GetString("Plugins"), false)) {
        addField(list, plugin.name, [&] { return Text(RunBugReportPlugin(plugin)); });
    }
    addField(list, "callstack crc", [] { return Text("will be calculated soon"); });
    // Pre-increment on the atomic, so the first header is number 1 and concurrent headers get
    // distinct numbers.
    addField(list, "exception number", [] { return Text(std::to_string(++headersWritten)); });
    const bool freeze = exception.Kind() == TExceptionKind::Freeze;
    // A freeze has no "exception class" field; duplicateKey relies on that to choose the freeze
    // rules over the exception rules.
    if (!freeze) {
        addField(list, "exception class", [&] { return Text(exception.ClassName()); });
    }
    addField(list, "exception message", [&] {
        return Text(freeze ? exception.GetFrozenMsg() : FoldToOneLine(exception.Message()));
    });
}

} // namespace

std::uint64_t HeadersWritten() {
    return headersWritten;
}

void WriteBugReportHeader(TIQEException& exception) {
    const auto fields = exception.HeaderList();
    // A header is written at most once per exception: an already filled list and an exception that
    // wants no report are both left alone.
    if (!exception.BugReportWanted() || fields->ItemCount() > 0) {
        return;
    }
    const THeaderSources sources = exception.ReportServices().headerSources.Get();
    THeaderList list;
    addField(list, "date/time",
             [&] { return std::optional<std::string>(dateTimeText(exception.ExceptionTime())); });
    addMachineFields(list, sources);
    addExceptionFields(list, exception, sources);
    // The gathered fields go in at positions 0, 1, … in gathered order. The exception is held and
    // the list is locked for the whole insertion, so other users of the list see all fields or
    // none.
    exception.Hold();
    fields->Lock();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        fields->Insert(static_cast<int>(i), list[i].first, list[i].second);
    }
    fields->Unlock();
    exception.Release();
}
