#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>
#include <ucontext.h>

// Everything here that runs while threads are stopped uses fixed storage and system calls
// only: a stopped thread may hold the allocator's or the loader's lock.

struct TAddressRange {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0; // exclusive
};

// The process's mappings, taken before threads are stopped.
struct TAddressSnapshot {
    static constexpr std::size_t kMaxMappings = 8192;
    static constexpr std::size_t kMaxCode = 1024;
    std::size_t mappingCount = 0;
    TAddressRange mappings[kMaxMappings]; // readable ones, ordered, neighbours joined
    std::size_t codeCount = 0;
    TAddressRange code[kMaxCode]; // executable ones, ordered

    const TAddressRange* mappingAt(std::uintptr_t address) const;
    bool isCode(std::uintptr_t address) const;
};

// Reads /proc/self/maps without allocating; false when it cannot be read.
bool TakeAddressSnapshot(TAddressSnapshot& snapshot);

struct TCapturedFrame {
    std::uintptr_t address = 0;      // the interrupted instruction, else a return address
    std::uintptr_t stackAddress = 0; // the frame's stack pointer, or the slot a scan read
    bool sure = false;               // found by unwinding, not by the stack scan
    // Given with each frame. False by default so that the parking slots, 3 MB of frames, are
    // zero-initialised and take no room in the program file.
    bool returnAddress = false;
};

struct TThreadCapture {
    static constexpr std::size_t kMaxFrames = 256;
    pid_t threadId = 0;
    bool captured = false; // the thread answered
    std::uintptr_t stackLow = 0;
    std::uintptr_t stackHigh = 0;
    std::uintptr_t framePointer = 0;
    greg_t registers[NGREG] = {}; // where the thread stood, as its signal context held them
    std::size_t frameCount = 0;
    TCapturedFrame frames[kMaxFrames]; // innermost first
};

// The call-site check of the stack scan: one of the call forms ends right before the return
// address (near call E8; FF /2 or /3 of 2, 3, 4, 6 or 7 bytes, a REX prefix before it allowed).
bool LooksLikeCallSite(std::uintptr_t returnAddress);

// Unwinds a stopped thread (or the caller's own signal context) by its call-frame information;
// where that ends early, the rest of the stack is scanned for return addresses.
void CaptureFromContext(const ucontext_t& context, const TAddressSnapshot& snapshot,
                        TThreadCapture& capture);

// The calling thread's stack, its caller's frame first.
void CaptureCurrentThread(const TAddressSnapshot& snapshot, TThreadCapture& capture);

// The innermost return addresses in the range on the calling thread's stack, from its
// caller's caller outward through at most maxFrames frames; as many as found fit, innermost
// first, the rest of found left as it was.
void ReturnAddressesIn(const TAddressRange& range, int maxFrames, std::span<std::uintptr_t> found);

// The calling thread's return addresses by the unwinder's fast backtrace, which reuses the
// frame rules it has cached; innermost first, starting inside this function itself; how many
// were written. Not for signal handlers.
std::size_t FastBacktrace(std::span<std::uintptr_t> addresses);

// A capture made of return addresses taken earlier on a thread's stack, innermost first.
void CaptureFromReturnAddresses(std::span<const std::uintptr_t> addresses, TThreadCapture& capture);

// While it lives, a capture of the calling thread taken by the thread itself (a parked one,
// or CaptureCurrentThread) leaves out the frames of the function that made it and of
// everything it called: the crash reporter's own, while the thread waits in them. Made with
// __builtin_frame_address(0) of that function; an outer one made earlier stays in force.
class THiddenFrames {
public:
    explicit THiddenFrames(const void* ownerFrame);
    ~THiddenFrames();
    THiddenFrames(const THiddenFrames&) = delete;
    THiddenFrames& operator=(const THiddenFrames&) = delete;

private:
    bool outermost_;
};

// The real-time signal that stops threads; it must not be blocked by the threads to trace.
int ThreadParkSignal();

// Stops every thread of the process except the caller and the excluded ones, each unwinding
// itself in its signal handler. A thread that does not answer in time is listed uncaptured.
// The threads stay stopped until ReleaseParkedThreads; the captures stay valid until the next
// ParkThreads. One parking at a time.
std::span<const TThreadCapture> ParkThreads(std::span<const pid_t> excluded, int timeoutMs = 250);
void ReleaseParkedThreads();
// The same for one thread of the process; the caller itself is never stopped.
std::span<const TThreadCapture> ParkThread(pid_t thread, int timeoutMs = 250);
