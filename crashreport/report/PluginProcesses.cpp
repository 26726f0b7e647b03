/*
 * Builds a table of the running processes found under a proc-style folder whose root is passed in.
 * processIds gathers the numeric entries in ascending order. readProcess reads each process's
 * executable link, falling back to its comm name, and then its session id and stat line.
 * priorityOf turns the stat line's nice and scheduling policy into a word through PriorityName.
 * ProcessesText skips processes that ended between listing and reading, and adds a session column
 * only when some process has a nonzero session.
 */
#include "crashreport/report/ReportPlugins.h"
#include "crashreport/report/TextColumns.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/SystemFiles.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <algorithm>
#include <dirent.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

struct Process {
    std::uint32_t id = 0;
    std::string fileName;
    std::string folder;
    std::uint32_t session = 0;
    std::string priority;
};

std::vector<std::uint32_t> processIds(const std::string& procRoot) {
    std::vector<std::uint32_t> ids;
    DIR* folder = opendir(procRoot.c_str());
    if (!folder) {
        return ids;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // Only all-digit names are process folders, so entries such as "self" are skipped.
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
            ids.push_back(static_cast<std::uint32_t>(std::stoul(name)));
        }
    }
    closedir(folder);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string priorityOf(const std::string& statLine) {
    const auto fields = StatFields(statLine);
    const std::string nice = StatField(fields, 19);
    const std::string policy = StatField(fields, 41);
    // If either field is missing, PriorityName gets known=false and returns empty text, and no
    // stoi runs on an empty string.
    const bool known = !nice.empty() && !policy.empty();
    return PriorityName(known, known ? std::stoi(nice) : 0, known ? std::stoi(policy) : 0);
}

Process readProcess(const std::string& procRoot, std::uint32_t id) {
    const std::string base = procRoot + "/" + std::to_string(id);
    Process process;
    process.id = id;
    char target[4096];
    // readlink does not add a terminator, so only the returned length n is used. When the link
    // cannot be read, for example for a kernel thread or without permission, the comm name is used
    // instead.
    const ssize_t n = readlink((base + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        const std::string path(target, static_cast<std::size_t>(n));
        process.fileName = ExtractName(path);
        process.folder = ExtractDir(path);
        if (process.folder.size() > 1) {
            process.folder.pop_back();
        }
    } else {
        process.fileName = ReadFirstLine(base + "/comm");
    }
    const std::string session = ReadFirstLine(base + "/sessionid");
    // "4294967295" is UINT32_MAX. It is treated like an absent session, so session stays 0 and
    // does not make the column appear.
    if (!session.empty() && session != "4294967295") {
        process.session = static_cast<std::uint32_t>(std::stoul(session));
    }
    process.priority = priorityOf(ReadFirstLine(base + "/stat"));
    return process;
}

} // namespace

// Real-time policies win over nice. Otherwise the nice value maps like this: -15 gives "high", -5
// gives "above normal", 0 gives "normal", 10 gives "below normal", and 15 or more gives "idle".
std::string PriorityName(bool known, int nice, int policy) {
    if (!known) {
        return {};
    }
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        return "realtime";
    }
    if (nice <= -10) {
        return "high";
    }
    if (nice < 0) {
        return "above normal";
    }
    if (nice == 0) {
        return "normal";
    }
    return nice < 15 ? "below normal" : "idle";
}

std::string ProcessesText(const std::string& procRoot) {
    std::vector<Process> processes;
    std::size_t idWidth = 1;
    bool sessions = false;
    for (const std::uint32_t id : processIds(procRoot)) {
        Process process = readProcess(procRoot, id);
        // Both values are empty only when none of the process's files could be read.
        if (process.fileName.empty() && process.priority.empty()) {
            continue; // ended while listed
        }
        // The width is the formatted length minus its first character, which the rows also drop
        // with substr(1). This way every id is zero-filled to the width of the widest one.
        idWidth = std::max(idWidth, CardToHexFill(id, 1, '0').size() - 1);
        sessions = sessions || process.session != 0;
        processes.push_back(std::move(process));
    }
    std::vector<std::string> heads = {"id", "file name"};
    if (sessions) {
        heads.push_back("session");
    }
    heads.insert(heads.end(), {"priority", "path"});
    std::vector<std::vector<std::string>> rows;
    for (const Process& p : processes) {
        std::vector<std::string> row = {
            CardToHexFill(p.id, static_cast<int>(idWidth), '0').substr(1), p.fileName};
        if (sessions) {
            row.push_back(std::to_string(p.session));
        }
        row.insert(row.end(), {p.priority, p.folder});
        rows.push_back(std::move(row));
    }
    return ColumnText(heads, rows);
}
