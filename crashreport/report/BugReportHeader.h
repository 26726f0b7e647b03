#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TIQEException;

// The working list of the header writer: 64 pairs first, then half as many again.
class THeaderList {
public:
    void Add(const std::string& key, const std::string& value);
    std::size_t Count() const { return count_; }
    std::size_t Capacity() const { return pairs_.size(); }
    const std::pair<std::string, std::string>& operator[](std::size_t index) const {
        return pairs_[index];
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::size_t count_ = 0;
};

// "1 day 1 hour ", "59 seconds "; the two largest units, zero ones left out; "" for 0 or less.
std::string DurationText(std::int64_t seconds);

// Where the machine and process fields of the header come from. A source that throws leaves
// only its own field out; an empty function leaves it out too.
struct THeaderSources {
    std::function<std::string()> computerName;
    std::function<std::string()> userName;
    std::function<std::string()> operatingSystem;
    std::function<std::string()> systemLanguage;
    std::function<std::optional<std::int64_t>()> systemUpSeconds;
    std::function<std::int64_t()> programUpMilliseconds;
    std::function<std::string()> cpuInfo; // the text of the processor list
    std::function<std::string()> memInfo; // the text of the memory figures
    std::function<std::string()> freeDiskSpace;
    std::function<std::string()> displayMode;
    std::function<std::uint32_t()> processId;
    std::function<std::int64_t()> allocatedMemory;
    std::function<std::vector<std::string>()> commandLine;
    std::function<std::string()> executablePath;
    std::function<std::string()> executableDateTime;
    std::string compiledWith;
};

// The running machine's sources.
THeaderSources LiveHeaderSources();

// Key and value of the processor field from the processor list; none without a model name.
std::optional<std::pair<std::string, std::string>> ProcessorField(const std::string& cpuInfo);
// "free/total MB (free/total)" from the memory figures; empty without them.
std::string PhysicalMemoryText(const std::string& memInfo);

// Builds the exception's header once, when it wants a bug report and has no fields yet.
void WriteBugReportHeader(TIQEException& exception);

// How many headers this process has written.
std::uint64_t HeadersWritten();
