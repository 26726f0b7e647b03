#include "crashreport/flow/ProgramRestart.h"

#include "crashreport/toolkit/files/ByteOrder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace {

// The hand-over block: the old process's id, the block's own descriptor in the new process
// (which closes it) and the ten times of the exception history, newest first.
constexpr std::size_t blockSize = 88;
constexpr std::size_t historyOffset = 8;

struct CommandLine {
    std::string path;
    std::vector<std::string> arguments;
};

CommandLine& recordedCommandLine() {
    static CommandLine line;
    return line;
}

std::string linkedProgramPath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string handOverBlock(int ownDescriptor, const TExceptionTimes& times) {
    std::string block(blockSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    storeLittle32(bytes, static_cast<std::uint32_t>(::getpid()));
    storeLittle32(bytes + 4, static_cast<std::uint32_t>(ownDescriptor));
    for (std::size_t i = 0; i < times.size(); ++i) {
        storeLittle32(bytes + historyOffset + 8 * i, static_cast<std::uint32_t>(times[i]));
        storeLittle32(bytes + historyOffset + 8 * i + 4,
                      static_cast<std::uint32_t>(times[i] >> 32));
    }
    return block;
}

// A descriptor of this process that becomes readable when the process has ended: the new
// copy inherits it, so a reused process id can never be taken for the old process.
int ownProcessDescriptor() {
    return static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
}

std::vector<std::string> environmentWith(const std::string& entry) {
    std::vector<std::string> environment;
    const std::string prefix = std::string(RestartVariable) + "=";
    for (char** variable = environ; variable && *variable; ++variable) {
        if (std::strncmp(*variable, prefix.c_str(), prefix.size()) != 0) {
            environment.emplace_back(*variable);
        }
    }
    environment.push_back(prefix + entry);
    return environment;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void startNewCopy(const TExceptionTimes& times) {
    const CommandLine& line = recordedCommandLine();
    const std::string path = line.path.empty() ? linkedProgramPath() : line.path;
    const int block = ::memfd_create("qelExceptRestart", MFD_CLOEXEC);
    const int self = ownProcessDescriptor();
    if (block < 0 || self < 0) {
        return;
    }
    const std::string data = handOverBlock(block, times);
    if (::pwrite(block, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size())) {
        return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // A descriptor duplicated onto itself loses its close-on-exec flag in the new copy only.
    ::posix_spawn_file_actions_adddup2(&actions, block, block);
    ::posix_spawn_file_actions_adddup2(&actions, self, self);
    std::vector<std::string> arguments = line.arguments;
    if (arguments.empty()) {
        arguments.push_back(path);
    }
    std::vector<std::string> environment =
        environmentWith(std::to_string(block) + "," + std::to_string(self));
    pid_t child = 0;
    ::posix_spawn(&child, path.c_str(), &actions, nullptr, pointersTo(arguments).data(),
                  pointersTo(environment).data());
    ::posix_spawn_file_actions_destroy(&actions);
}

// The inherited descriptors named by the variable, or false when it is missing or malformed.
bool parseHandOver(const char* value, int& block, int& oldProcess) {
    char* end = nullptr;
    const long first = std::strtol(value, &end, 10);
    if (end == value || *end != ',') {
        return false;
    }
    const char* second = end + 1;
    const long other = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || first < 3 || other < 3 || first > INT_MAX ||
        other > INT_MAX) {
        return false;
    }
    block = static_cast<int>(first);
    oldProcess = static_cast<int>(other);
    return true;
}

// The process id a process descriptor stands for (-1 once that process has been reaped);
// nothing when the descriptor is no process descriptor.
std::optional<long> processOfDescriptor(int descriptor) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor));
    std::string key;
    for (long value = 0; info >> key;) {
        if (key == "Pid:" && info >> value) {
            return value;
        }
    }
    return std::nullopt;
}

void waitUntilEnded(int processDescriptor) {
    pollfd ended{processDescriptor, POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

void RecordProgramCommandLine(int argc, char** argv) {
    CommandLine& line = recordedCommandLine();
    line.path = linkedProgramPath();
    line.arguments.assign(argv, argv + argc);
}

const std::string& RecordedProgramPath() {
    return recordedCommandLine().path;
}

void RestartProgram(const TExceptionTimeTable& times) {
    startNewCopy(times.Get());
    ::_exit(2);
}

void TakeOverFromRestart(TExceptionTimeTable& times) {
    const char* value = std::getenv(RestartVariable);
    int block = -1;
    int oldProcess = -1;
    const bool given = value && parseHandOver(value, block, oldProcess);
    ::unsetenv(RestartVariable);
    if (!given) {
        return;
    }
    unsigned char data[blockSize] = {};
    struct stat status {};
    const bool read = ::fstat(block, &status) == 0 && status.st_size == blockSize &&
                      ::pread(block, data, blockSize, 0) == static_cast<ssize_t>(blockSize);
    if (read && loadLittle32(data + 4) == static_cast<std::uint32_t>(block)) {
        ::close(block);
    }
    // The old process's descriptor is closed whatever became of that process: it lost its
    // close-on-exec flag and would reach every child of this one.
    const std::optional<long> oldProcessId = processOfDescriptor(oldProcess);
    if (read && oldProcessId == static_cast<long>(loadLittle32(data))) {
        waitUntilEnded(oldProcess);
    }
    if (oldProcessId) {
        ::close(oldProcess);
    }
    if (!read) {
        return;
    }
    TExceptionTimes taken{};
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const unsigned char* entry = data + historyOffset + 8 * i;
        taken[i] = loadLittle32(entry) | std::uint64_t{loadLittle32(entry + 4)} << 32;
    }
    times.Set(taken);
}
