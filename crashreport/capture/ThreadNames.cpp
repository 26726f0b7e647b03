/*
 * Keeps a process-wide list of thread names and creators, keyed by kernel thread id, and reads
 * thread facts from /proc/self/task. EnterCurrentThread adds entries that the thread removes
 * itself through LeaveCurrentThread. SetThreadInfo stores entries for any thread, each with an
 * id-and-start-time handle, and drops at most one ended entry per call. NameThread writes a name
 * both to the table and to the kernel's comm, so GetThreadName can fall back to the system name
 * when the table has none. GetThreadName only tries the lock for about 50 ms, so a caller that
 * finds the table held still gets an answer.
 */
#include "crashreport/capture/ThreadNames.h"

#include "crashreport/system/SystemFiles.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <list>
#include <pthread.h>
#include <sstream>
#include <thread>

namespace {

struct ThreadNode {
    TThreadId id = 0;
    std::string name;
    TThreadCreator creator;
    TThreadHandle handle;
    // Such entries carry start time 0; a check by ThreadHandleEnded would compare that with the
    // real start time and drop them, so the pruning skips them.
    bool leavesItself = false; // entered by EnterCurrentThread
};

struct ThreadNameTable {
    std::timed_mutex lock;
    std::list<ThreadNode> nodes;
};

ThreadNameTable& table() {
    // The table is never destroyed, so threads that end during process exit still find it.
    static auto* const instance = new ThreadNameTable;
    return *instance;
}

std::string taskPath(TThreadId id) {
    return "/proc/self/task/" + std::to_string(id);
}

// Field 22 of the thread's stat line: its start time in clock ticks since boot; 0 when the
// thread does not exist.
std::uint64_t startTimeOf(TThreadId id) {
    // A missing stat file gives an empty line and field, hence 0.
    const std::string startTime = StatField(StatFields(ReadFirstLine(taskPath(id) + "/stat")), 22);
    return startTime.empty() ? 0 : std::stoull(startTime);
}

// The name cut to 15 bytes without splitting a UTF-8 character.
std::string systemThreadName(const std::string& name) {
    std::size_t length = std::min<std::size_t>(name.size(), 15);
    // Example: with a two-byte character in bytes 14 and 15, byte 15 is a continuation byte
    // (10xxxxxx), so length drops from 15 to 14 and the whole character is cut.
    while (length > 0 && length < name.size() && (name[length] & 0xC0) == 0x80) {
        --length;
    }
    return name.substr(0, length);
}

// The name every thread of the program has until it is given one: the program's, as the
// system took it at the start (or as the main thread holds it now, when a thread was made
// after the main thread was renamed).
std::string programSystemName() {
    return systemThreadName(program_invocation_short_name);
}

bool isProgramSystemName(const std::string& name) {
    // The main thread's current comm is accepted too, since a thread made after it was renamed
    // starts with that name.
    return name == programSystemName() ||
           name == ReadFirstLine(taskPath(static_cast<TThreadId>(::getpid())) + "/comm");
}

// The name the thread was given through the system (pthread_setname_np, a QThread's object
// name), "" when it has none of its own.
std::string systemNameOf(TThreadId id) {
    const std::string name = ReadFirstLine(taskPath(id) + "/comm");
    return isProgramSystemName(name) ? std::string() : name;
}

void setSystemName(TThreadId id, const std::string& name) {
    // pthread_setname_np renames only the caller here; another thread is renamed by writing its
    // comm file.
    if (id == CurrentThreadId()) {
        ::pthread_setname_np(::pthread_self(), name.c_str());
    } else {
        std::ofstream(taskPath(id) + "/comm") << name;
    }
}

std::string hexId(TThreadId id) {
    return CardToHexFill(id, 0, ' ');
}

bool isInternalName(const std::string& name) {
    return name == "-" || name == "AntiFreezeThread" || name == "HandleExceptionThread";
}

// Read by signal handlers, hence the model that needs no allocation on first use.
__attribute__((tls_model("initial-exec"))) thread_local bool reporterThread = false;

} // namespace

std::vector<TThreadId> EnumProcessThreads() {
    std::vector<TThreadId> ids;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) {
        return ids;
    }
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        // Entries that are not plain decimal numbers, such as "." and "..", parse to 0 or stop
        // early and are skipped.
        if (id != 0 && *end == '\0') {
            ids.push_back(static_cast<TThreadId>(id));
        }
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TThreadHandle OpenThreadHandle(TThreadId id) {
    // Id 0 is never looked up; a start time of 0 means no such thread, giving an invalid handle.
    const std::uint64_t startTime = id == 0 ? 0 : startTimeOf(id);
    return startTime == 0 ? TThreadHandle{} : TThreadHandle{id, startTime};
}

bool ThreadHandleEnded(const TThreadHandle& handle) {
    // A reused id has a different start time and a vanished thread reads 0, so both count as
    // ended.
    return startTimeOf(handle.id) != handle.startTime;
}

std::timed_mutex& ThreadNameTableLock() {
    return table().lock;
}

void SetThreadInfo(TThreadId id, const TThreadHandle& handle, const std::string& name,
                   const TThreadCreator& creator) {
    ThreadNameTable& t = table();
    const std::lock_guard guard(t.lock);
    ThreadNode node;
    TThreadHandle kept;
    const auto old = std::find_if(t.nodes.begin(), t.nodes.end(),
                                  [&](const ThreadNode& n) { return n.id == id; });
    if (old != t.nodes.end()) {
        // The old entry is copied and erased so that the updated one goes back to the front; with
        // neither a name nor a creator it stays erased.
        node = *old;
        kept = old->handle;
        t.nodes.erase(old);
    }
    if (!name.empty() || creator.Given()) {
        node.id = id;
        if (!name.empty()) {
            node.name = name;
        }
        if (creator.Given()) {
            node.creator = creator;
        }
        // The stored handle wins, then the caller's if it is for this id, else a fresh one; a
        // thread that no longer exists gets an invalid handle and is not stored.
        node.handle = kept.Valid()                        ? kept
                      : handle.Valid() && handle.id == id ? handle
                                                          : OpenThreadHandle(id);
        if (node.handle.Valid()) {
            t.nodes.push_front(std::move(node));
        }
    }
    const auto ended = std::find_if(t.nodes.begin(), t.nodes.end(), [](const ThreadNode& n) {
        return !n.leavesItself && ThreadHandleEnded(n.handle);
    });
    if (ended != t.nodes.end()) {
        t.nodes.erase(ended);
    }
}

void EnterCurrentThread(const TThreadCreator& creator) {
    ThreadNameTable& t = table();
    ThreadNode node;
    node.id = CurrentThreadId();
    node.creator = creator;
    // Start time 0: this thread is never looked up in /proc.
    node.handle = {node.id, 0};
    node.leavesItself = true;
    const std::lock_guard guard(t.lock);
    t.nodes.push_front(std::move(node));
}

void LeaveCurrentThread() {
    ThreadNameTable& t = table();
    const TThreadId self = CurrentThreadId();
    const std::lock_guard guard(t.lock);
    t.nodes.remove_if([self](const ThreadNode& n) { return n.id == self; });
}

void NameThread(TThreadId id, const std::string& name) {
    SetThreadInfo(id, {}, name, {});
    if (id == CurrentThreadId()) {
        // The flag is the calling thread's own, so only a thread naming itself changes it.
        reporterThread = isInternalName(name);
    }
    setSystemName(id, name.empty() ? programSystemName() : systemThreadName(name));
}

std::string GetThreadName(TThreadId id, bool showInternal, TThreadCreator* creator) {
    ThreadNameTable& t = table();
    // Tried in steps rather than with a timed wait, which ThreadSanitizer cannot follow.
    std::unique_lock guard(t.lock, std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    // About fifty tries of 1 ms each before giving up.
    while (!guard.try_lock() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (creator) {
        *creator = {};
    }
    if (!guard.owns_lock()) {
        return "thread " + hexId(id);
    }
    const auto node = std::find_if(t.nodes.begin(), t.nodes.end(),
                                   [&](const ThreadNode& n) { return n.id == id; });
    std::string name = node == t.nodes.end() ? std::string() : node->name;
    const std::string creatorText = node == t.nodes.end() ? std::string() : node->creator.text;
    if (creator && node != t.nodes.end()) {
        *creator = node->creator;
    }
    // The lock is dropped before systemNameOf reads /proc, so no file read happens while the table
    // is held.
    guard.unlock();
    if (name.empty()) {
        name = systemNameOf(id);
    }
    if (!showInternal && isInternalName(name)) {
        return {};
    }
    // "-" counts as no name. Example: id 0x1a2b named "-", shown with showInternal, reads "thread
    // 1a2b" plus any creator text.
    if (!name.empty() && name != "-") {
        return name + " (" + hexId(id) + ")";
    }
    return "thread " + hexId(id) + (creatorText.empty() ? "" : " (" + creatorText + ")");
}

bool IsReporterThread() {
    return reporterThread;
}
