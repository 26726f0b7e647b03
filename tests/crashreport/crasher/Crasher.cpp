// A program that installs the crash reporter and then fails, or restarts, as its first
// argument says; the second argument names the file it writes what it saw into.
#include "crashreport/ProgramRestart.h"
#include "crashreport/ReporterSystem.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// "ended" when the process no longer runs (gone or a zombie), else "running".
std::string processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return "ended";
    }
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0 ? "ended" : "running";
}

// First run: ten recent exception times, then a restart. The new copy (restart <out> <old
// pid> with the same arguments) writes its view: the old process's state, its arguments and
// the times it took over. With CRASHER_REMOVE_PROGRAM set, the program file is gone before
// the restart, which then cannot start the new copy.
int restartRow(int argc, char** argv) {
    const std::string out = argv[2];
    const char* oldPid = std::getenv("CRASHER_OLD_PID");
    if (!oldPid) {
        TExceptionTimes times{};
        const std::uint64_t now = UtcSeconds();
        for (std::size_t i = 0; i < times.size(); ++i) {
            times[i] = now - i;
        }
        SetExceptionTimes(times);
        setenv("CRASHER_OLD_PID", std::to_string(getpid()).c_str(), 1);
        // The old copy lingers a little, so that a new copy that did not wait would see it.
        usleep(200000);
        if (std::getenv("CRASHER_REMOVE_PROGRAM")) {
            unlink(RecordedProgramPath().c_str());
        }
        RestartProgram();
    }
    std::ofstream file(out);
    file << "old " << processState(static_cast<pid_t>(std::stol(oldPid))) << "\n";
    for (int i = 0; i < argc; ++i) {
        file << "arg " << argv[i] << "\n";
    }
    for (const std::uint64_t time : GetExceptionTimes()) {
        file << "time " << time << "\n";
    }
    file << "within30 " << RecentTimesWithin(30) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: crasher <row> <output file>\n");
        return 64;
    }
    RecordProgramCommandLine(argc, argv);
    TakeOverFromRestart();
    const std::string row = argv[1];
    if (row == "restart") {
        return restartRow(argc, argv);
    }
    std::fprintf(stderr, "crasher: unknown row %s\n", row.c_str());
    return 64;
}
