/*
 * Captures call stacks of this process's threads using fixed storage only. TakeAddressSnapshot
 * reads the mapping list into sorted ranges. The unwinding routines use those ranges to bound each
 * stack and, where libunwind's call-frame walk stops early, to accept stack words that point just
 * past a call instruction in executable code. ParkThreads signals the other threads one by one;
 * each unwinds its own signal context into its slot, marks the slot captured and blocks on a futex
 * word until ReleaseParkedThreads. The slots, their states and the snapshot are shared between the
 * parking thread and the handlers, one parking at a time under a lock.
 */
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include "crashreport/toolkit/process/SafeRead.h"

#define UNW_LOCAL_ONLY
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <libunwind.h>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Reads lowercase hex digits only, as the mapping list writes them, and leaves p on the first
// other character; it returns false when no digit was read, so an empty field rejects the line.
bool parseHexField(const char*& p, const char* end, std::uintptr_t& value) {
    value = 0;
    const char* start = p;
    for (; p < end; ++p) {
        const char c = *p;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            break;
        }
        value = value << 4 | static_cast<std::uintptr_t>(digit);
    }
    return p > start;
}

// "start-end perms ...": one line of the mapping list.
void addMapsLine(const char* line, const char* end, TAddressSnapshot& s) {
    std::uintptr_t start = 0, stop = 0;
    const char* p = line;
    // Checking that four characters remain before the space is consumed keeps the three permission
    // characters read below inside the line; "1000-2000 r-xp" leaves p on "r-xp".
    if (!parseHexField(p, end, start) || p >= end || *p++ != '-' || !parseHexField(p, end, stop) ||
        end - p < 4 || *p++ != ' ') {
        return;
    }
    // The kernel may split one stack into several neighbouring mappings.
    if (p[0] == 'r' && s.mappingCount > 0 && s.mappings[s.mappingCount - 1].end == start) {
        s.mappings[s.mappingCount - 1].end = stop;
    } else if (p[0] == 'r' && s.mappingCount < TAddressSnapshot::kMaxMappings) {
        // Past kMaxMappings further readable mappings are dropped; the list stays ordered because
        // the kernel lists mappings by ascending address.
        s.mappings[s.mappingCount++] = {start, stop};
    }
    // Executable ranges are kept apart and never joined, so isCode matches only addresses inside
    // an executable mapping.
    if (p[2] == 'x' && s.codeCount < TAddressSnapshot::kMaxCode) {
        s.code[s.codeCount++] = {start, stop};
    }
}

const TAddressRange* rangeAt(const TAddressRange* ranges, std::size_t count,
                             std::uintptr_t address) {
    const TAddressRange* end = ranges + count;
    // upper_bound finds the first range starting above the address, and only the range before it
    // can hold the address, which needs the ranges sorted and disjoint. With [0x1000,0x2000) and
    // [0x3000,0x4000), 0x2500 lands before the second range, and 0x2500 >= 0x2000 gives null.
    const TAddressRange* it = std::upper_bound(
        ranges, end, address, [](std::uintptr_t a, const TAddressRange& r) { return a < r.start; });
    if (it == ranges || address >= (it - 1)->end) {
        return nullptr;
    }
    return it - 1;
}

// The frame address of the outermost function whose frames the thread's own captures leave out.
__attribute__((tls_model("initial-exec"))) thread_local std::uintptr_t hiddenFramesEnd = 0;

// Drops the frames at or below the hidden end, when a frame above it remains.
void dropHiddenFrames(TThreadCapture& capture) {
    // Innermost frames come first and the stack grows down, so hidden frames form a leading run at
    // or below the end. With frames at 0x100, 0x200 and 0x300 and an end of 0x250, the first two
    // go.
    const std::uintptr_t end = hiddenFramesEnd;
    std::size_t first = 0;
    while (end != 0 && first < capture.frameCount && capture.frames[first].stackAddress <= end) {
        ++first;
    }
    if (first == 0 || first == capture.frameCount) {
        return;
    }
    std::copy(capture.frames + first, capture.frames + capture.frameCount, capture.frames);
    capture.frameCount -= first;
}

void addFrame(TThreadCapture& capture, std::uintptr_t address, std::uintptr_t stackAddress,
              bool sure, bool returnAddress = true) {
    if (capture.frameCount < TThreadCapture::kMaxFrames) {
        capture.frames[capture.frameCount++] = {address, stackAddress, sure, returnAddress};
    }
}

// Return addresses left on the stack above where unwinding stopped.
void scanRest(std::uintptr_t from, const TAddressSnapshot& snapshot, TThreadCapture& capture) {
    // Starts at the next 8-byte boundary (0x1003 becomes 0x1008) and reads one pointer per slot up
    // to the top of the stack's mapping.
    for (std::uintptr_t slot = (from + 7) & ~std::uintptr_t{7};
         slot + 8 <= capture.stackHigh && capture.frameCount < TThreadCapture::kMaxFrames;
         slot += 8) {
        std::uintptr_t value = 0;
        // A slot counts only when it is readable, points into executable code and is preceded by a
        // call, which filters out most data that merely looks like a code address.
        if (TryReadMemory(slot, &value, sizeof value) && snapshot.isCode(value) &&
            LooksLikeCallSite(value)) {
            addFrame(capture, value, slot, false);
        }
    }
}

// The first frame of a signal context is the interrupted instruction, not a return address.
void unwindInto(unw_cursor_t& cursor, bool signalFrame, const TAddressSnapshot& snapshot,
                TThreadCapture& capture) {
    // step keeps the last unw_step result, or -1 when a zero instruction pointer ended the walk.
    // When no frame is recorded, lastSp stays at the stack's low end, so the scan covers the whole
    // stack.
    int step = 0;
    std::uintptr_t lastSp = capture.stackLow;
    do {
        unw_word_t ip = 0, sp = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        unw_get_reg(&cursor, UNW_REG_SP, &sp);
        if (ip == 0) {
            step = -1;
            break;
        }
        addFrame(capture, ip, sp, true, !(signalFrame && capture.frameCount == 0));
        lastSp = sp;
    } while (capture.frameCount < TThreadCapture::kMaxFrames && (step = unw_step(&cursor)) > 0);
    // Code without call-frame information ends unwinding early; a thread's real first frame
    // has that information.
    const TCapturedFrame* last =
        capture.frameCount ? &capture.frames[capture.frameCount - 1] : nullptr;
    // A return address can be the first byte after its function when the call was the function's
    // last instruction, so one byte is taken off before looking it up; the interrupted instruction
    // is looked up as it stands.
    unw_proc_info_t info{};
    if (step < 0 || !last ||
        unw_get_proc_info_by_ip(unw_local_addr_space, last->address - (last->returnAddress ? 1 : 0),
                                &info, nullptr) < 0) {
        scanRest(lastSp, snapshot, capture);
    }
}

void setStackBounds(const mcontext_t& registers, const TAddressSnapshot& snapshot,
                    TThreadCapture& capture) {
    // stackHigh is the end of the readable mapping holding the stack pointer, whose joined
    // neighbours span the whole stack. Without such a mapping it is the stack pointer itself,
    // which leaves nothing to scan.
    const auto sp = static_cast<std::uintptr_t>(registers.gregs[REG_RSP]);
    const auto fp = static_cast<std::uintptr_t>(registers.gregs[REG_RBP]);
    std::copy(std::begin(registers.gregs), std::end(registers.gregs), capture.registers);
    const TAddressRange* stack = snapshot.mappingAt(sp);
    capture.stackLow = sp;
    capture.stackHigh = stack ? stack->end : sp;
    capture.framePointer = fp;
    // A reused slot starts empty here.
    capture.frameCount = 0;
}

} // namespace

const TAddressRange* TAddressSnapshot::mappingAt(std::uintptr_t address) const {
    return rangeAt(mappings, mappingCount, address);
}

bool TAddressSnapshot::isCode(std::uintptr_t address) const {
    return rangeAt(code, codeCount, address) != nullptr;
}

bool TakeAddressSnapshot(TAddressSnapshot& snapshot) {
    snapshot.mappingCount = snapshot.codeCount = 0;
    // open and read are used directly and parsing needs no heap, so the snapshot can be taken
    // without allocating.
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[4096];
    std::size_t filled = 0;
    for (;;) {
        // Complete lines are parsed as they arrive, and the unfinished tail moves to the buffer's
        // start before the next read, so a line split across reads is parsed once, whole.
        const ssize_t n = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < filled; ++i) {
            if (buffer[i] == '\n') {
                addMapsLine(buffer + lineStart, buffer + i, snapshot);
                lineStart = i + 1;
            }
        }
        // A line longer than the buffer (a very long path) keeps only its start.
        if (lineStart == 0 && filled == sizeof buffer) {
            addMapsLine(buffer, buffer + filled, snapshot);
            lineStart = filled;
        }
        std::copy(buffer + lineStart, buffer + filled, buffer);
        filled -= lineStart;
    }
    ::close(fd);
    return snapshot.mappingCount > 0;
}

bool LooksLikeCallSite(std::uintptr_t r) {
    unsigned char b[8];
    // r <= 8 keeps r - 8 from wrapping; unreadable bytes before the address make the check fail.
    if (r <= 8 || !TryReadMemory(r - 8, b, sizeof b)) {
        return false;
    }
    // at(d) is the byte d bytes before the return address. A near call, E8 followed by a 4-byte
    // offset, puts its opcode five bytes back.
    const auto at = [&b](int distance) { return b[8 - distance]; };
    if (at(5) == 0xE8) {
        return true;
    }
    for (const int distance : {2, 3, 4, 6, 7}) {
        // After FF comes the ModRM byte, whose bits 3 to 5 select the operation; 2 and 3 are
        // calls. For call rax (FF D0), at(2) is FF and (0xD0 >> 3) & 7 is 2.
        const unsigned reg = (at(distance - 1) >> 3) & 7;
        if (at(distance) == 0xFF && (reg == 2 || reg == 3)) {
            return true;
        }
    }
    return false;
}

void CaptureFromContext(const ucontext_t& context, const TAddressSnapshot& snapshot,
                        TThreadCapture& capture) {
    setStackBounds(context.uc_mcontext, snapshot, capture);
    // libunwind takes a non-const context, so it gets a copy. The signal-frame flag makes it treat
    // the first instruction pointer as the interrupted instruction.
    ucontext_t copy = context;
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, &copy, UNW_INIT_SIGNAL_FRAME) < 0) {
        // Without a cursor the interrupted instruction is recorded, and everything else comes from
        // the stack scan.
        addFrame(capture, static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RIP]),
                 capture.stackLow, true, false);
        scanRest(capture.stackLow, snapshot, capture);
        return;
    }
    unwindInto(cursor, true, snapshot, capture);
}

void CaptureCurrentThread(const TAddressSnapshot& snapshot, TThreadCapture& capture) {
    unw_context_t context;
    unw_cursor_t cursor;
    // The context is taken inside this function, so the first unw_step moves to its caller.
    unw_getcontext(&context);
    setStackBounds(context.uc_mcontext, snapshot, capture);
    capture.threadId = static_cast<pid_t>(::syscall(SYS_gettid));
    capture.captured = true;
    // Start at the caller.
    if (unw_init_local(&cursor, &context) >= 0 && unw_step(&cursor) > 0) {
        unwindInto(cursor, false, snapshot, capture);
    }
    dropHiddenFrames(capture);
}

// noinline keeps this function's own frame, which the first unw_step leaves. Each loop step comes
// before its read, so the first address examined is the caller's caller, and maxFrames counts
// frames walked, not addresses found.
__attribute__((noinline)) void ReturnAddressesIn(const TAddressRange& range, int maxFrames,
                                                 std::span<std::uintptr_t> found) {
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) < 0 || unw_init_local(&cursor, &context) < 0 ||
        unw_step(&cursor) <= 0) {
        return;
    }
    std::size_t count = 0;
    for (int frame = 0; frame < maxFrames && count < found.size() && unw_step(&cursor) > 0;
         ++frame) {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        if (ip >= range.start && ip < range.end) {
            found[count++] = ip;
        }
    }
}

std::size_t FastBacktrace(std::span<std::uintptr_t> addresses) {
    static_assert(sizeof(std::uintptr_t) == sizeof(void*));
    const int count =
        unw_backtrace(reinterpret_cast<void**>(addresses.data()),
                      static_cast<int>(std::min<std::size_t>(addresses.size(), INT_MAX)));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void CaptureFromReturnAddresses(std::span<const std::uintptr_t> addresses,
                                TThreadCapture& capture) {
    // Only the frames are reset; thread id, stack bounds and registers keep what the capture held.
    // Each address becomes a sure return address with stack address 0, and any beyond kMaxFrames
    // are dropped.
    capture.captured = true;
    capture.frameCount = 0;
    for (const std::uintptr_t address : addresses) {
        addFrame(capture, address, 0, true);
    }
}

// Only the first instance on a thread sets the end. A nested one finds it set, marks itself not
// outermost and changes nothing, either here or in its destructor.
THiddenFrames::THiddenFrames(const void* ownerFrame) : outermost_(hiddenFramesEnd == 0) {
    if (outermost_) {
        hiddenFramesEnd = reinterpret_cast<std::uintptr_t>(ownerFrame);
    }
}

THiddenFrames::~THiddenFrames() {
    if (outermost_) {
        hiddenFramesEnd = 0;
    }
}

namespace {

// kSignalled means the park signal was sent and the handler may still fill the slot; kCaptured
// means the handler filled it; kIdle means the slot is not to be filled.
enum SlotState : int { kIdle, kSignalled, kCaptured };

constexpr std::size_t kMaxParked = 512;
TThreadCapture parkedCaptures[kMaxParked];
std::atomic<int> slotStates[kMaxParked];
std::atomic<std::size_t> parkedCount{0};
// Zero while a parking is in force, with each handler futex-waiting on it after capturing.
// handlersInside counts threads still in the handler; parkedNow, guarded by parkLock, tells
// whether a parking awaits release.
std::atomic<int> released{1};
std::atomic<int> handlersInside{0};
TAddressSnapshot parkSnapshot;
std::mutex parkLock;
bool parkedNow = false;

long futex(std::atomic<int>& word, int operation, int value, long timeoutMs) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int));
    // A negative timeout means none. Otherwise the milliseconds split into a relative timespec,
    // with 1250 becoming {1, 250000000}.
    timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000};
    return ::syscall(SYS_futex, reinterpret_cast<int*>(&word), operation, value,
                     timeoutMs >= 0 ? &timeout : nullptr, nullptr, 0);
}

void wake(std::atomic<int>& word) {
    futex(word, FUTEX_WAKE_PRIVATE, INT_MAX, -1);
}

// Waits while word holds value, at most about timeoutMs.
void waitWhile(std::atomic<int>& word, int value, long timeoutMs) {
    // Waits in slices of at most 50 ms and rechecks the word and the monotonic clock after each,
    // which handles early wakeups and a word that changed before the wait. A timeout of 0 or less
    // returns after one check.
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (word.load() == value) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long spent =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= timeoutMs) {
            return;
        }
        futex(word, FUTEX_WAIT_PRIVATE, value, std::min(timeoutMs - spent, 50L));
    }
}

constexpr long kLongestPark = 120000;

void parkHandler(int, siginfo_t* info, void* context) {
    // Only a signal sent from this process by a thread-directed kill acts; any other one returns
    // at once.
    if (info->si_code != SI_TKILL || info->si_pid != ::getpid()) {
        return;
    }
    // errno is saved because the system calls below may change it under the interrupted code.
    const int savedErrno = errno;
    // The counter is raised before the slots are read, so ReleaseParkedThreads waits for this
    // handler to leave.
    ++handlersInside;
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    const std::size_t count = parkedCount.load();
    for (std::size_t i = 0; i < count; ++i) {
        // The slot must belong to this thread and still be waiting; a slot that a release has
        // reset to idle is not written.
        if (parkedCaptures[i].threadId != self || slotStates[i].load() != kSignalled) {
            continue;
        }
        CaptureFromContext(*static_cast<const ucontext_t*>(context), parkSnapshot,
                           parkedCaptures[i]);
        dropHiddenFrames(parkedCaptures[i]);
        parkedCaptures[i].captured = true;
        // The state is published only after the capture, so the woken parking thread finds a
        // finished slot. This thread then blocks until release or kLongestPark milliseconds.
        slotStates[i].store(kCaptured);
        wake(slotStates[i]);
        waitWhile(released, 0, kLongestPark);
        break;
    }
    --handlersInside;
    errno = savedErrno;
}

void installParkHandler() {
    // A function-local static installs the handler once per process. SA_RESTART resumes a parked
    // thread's interrupted system calls, and a failed sigaction goes unreported.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = parkHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(ThreadParkSignal(), &action, nullptr) == 0;
    }();
    (void)installed;
}

// Lists the threads to stop: every one but the caller and the excluded ones, or only `only`.
void listThreads(std::span<const pid_t> excluded, pid_t only) {
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::size_t count = 0;
    // The "." and ".." entries give 0 from atoi and are skipped. Threads beyond kMaxParked stay
    // running and unlisted.
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (tid <= 0 || tid == self || count == kMaxParked || (only != 0 && tid != only) ||
                std::find(excluded.begin(), excluded.end(), tid) != excluded.end()) {
                continue;
            }
            TThreadCapture& capture = parkedCaptures[count];
            capture.threadId = tid;
            capture.captured = false;
            capture.frameCount = 0;
            slotStates[count++].store(kIdle);
        }
        ::closedir(dir);
    }
    parkedCount.store(count);
}

} // namespace

int ThreadParkSignal() {
    return SIGRTMIN + 4;
}

namespace {

std::span<const TThreadCapture> parkListed(std::span<const pid_t> excluded, pid_t only,
                                           int timeoutMs) {
    // Any earlier parking is released before parkLock is taken, because ReleaseParkedThreads takes
    // that non-recursive lock itself.
    ReleaseParkedThreads();
    const std::lock_guard guard(parkLock);
    installParkHandler();
    // The snapshot is taken while every thread still runs, and handlers read it without locking.
    // If it comes back empty, stackHigh becomes the stack pointer and the scan finds nothing.
    TakeAddressSnapshot(parkSnapshot);
    listThreads(excluded, only);
    // released is cleared before any signal goes out, so each handler stays parked after
    // capturing.
    released.store(0);
    parkedNow = true;
    const pid_t pid = ::getpid();
    // Threads are signalled one at a time, and each is awaited up to timeoutMs before the next, so
    // the worst case is the thread count times the timeout. A thread that has already exited makes
    // tgkill fail, and its slot stays uncaptured.
    for (std::size_t i = 0; i < parkedCount.load(); ++i) {
        slotStates[i].store(kSignalled);
        if (::syscall(SYS_tgkill, pid, parkedCaptures[i].threadId, ThreadParkSignal()) != 0) {
            slotStates[i].store(kIdle);
            continue;
        }
        waitWhile(slotStates[i], kSignalled, timeoutMs);
    }
    // Covers every listed slot, captured or not; parkLock is dropped on return while the threads
    // stay parked.
    return {parkedCaptures, parkedCount.load()};
}

} // namespace

std::span<const TThreadCapture> ParkThreads(std::span<const pid_t> excluded, int timeoutMs) {
    return parkListed(excluded, 0, timeoutMs);
}

std::span<const TThreadCapture> ParkThread(pid_t thread, int timeoutMs) {
    // The caller's own id lists nothing, since listThreads skips the caller.
    return thread > 0 ? parkListed({}, thread, timeoutMs) : std::span<const TThreadCapture>{};
}

void ReleaseParkedThreads() {
    const std::lock_guard guard(parkLock);
    if (!parkedNow) {
        return;
    }
    parkedNow = false;
    // A thread that answers late must not capture into the next parking's slots.
    for (std::size_t i = 0; i < parkedCount.load(); ++i) {
        slotStates[i].store(kIdle);
    }
    released.store(1);
    // Waiting below keeps a following parking from clearing released before a woken handler has
    // seen it, which would hold that thread again.
    wake(released);
    // Woken threads leave the handler within microseconds: look often, for at most a second.
    for (int i = 0; i < 5000 && handlersInside.load() > 0; ++i) {
        ::usleep(200);
    }
}
