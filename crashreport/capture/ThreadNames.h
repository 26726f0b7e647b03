#pragma once

#include "crashreport/toolkit/stack/ThreadMsgHandlers.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The kernel's thread ids of the own process.
std::vector<TThreadId> EnumProcessThreads();

// Stands for a thread as long as it lives: its id and its start time, so that a later thread
// that reuses the id is not taken for it.
struct TThreadHandle {
    TThreadId id = 0;
    std::uint64_t startTime = 0;
    bool Valid() const { return id != 0; }
};
// Empty when the id is no thread of this process.
TThreadHandle OpenThreadHandle(TThreadId id);
bool ThreadHandleEnded(const TThreadHandle& handle);

// Who made a thread: the creating thread's id and the address it was created from, and the
// innermost return addresses into the program's own code on the creating stack (the call that
// made the thread is often a library's, for a std::thread or a QThread).
struct TThreadCreator {
    std::string text;
    TThreadId threadId = 0;
    std::uintptr_t address = 0;
    std::array<std::uintptr_t, 4> programAddresses{};
    bool Given() const { return !text.empty() || threadId != 0 || address != 0; }
};

// The process-wide table of thread names. Stores or replaces the thread's entry: items not
// given keep their old values; with neither a name nor a creator the entry is removed. A
// thread that has ended is dropped from the table, one per call.
void SetThreadInfo(TThreadId id, const TThreadHandle& handle, const std::string& name,
                   const TThreadCreator& creator);
// Enters the calling thread with its creator for as long as it runs. The thread leaves the
// table itself when it ends, so no handle is read for it and it is never checked for an end.
void EnterCurrentThread(const TThreadCreator& creator);
void LeaveCurrentThread();
// Names the thread in the table (whole) and for the system (its first 15 bytes); an empty
// name gives the thread the program's name back.
void NameThread(TThreadId id, const std::string& name);
// "name ($id)", "thread $id" or "thread $id (creator)"; the name is the table's, else the one
// the thread was given through the system. The reporter's own threads ("-",
// "AntiFreezeThread", "HandleExceptionThread") read "" unless showInternal is set. Waits at
// most 50 ms for the table, else answers "thread $id".
std::string GetThreadName(TThreadId id, bool showInternal, TThreadCreator* creator = nullptr);
// Async-signal-safe: whether the calling thread named itself as one of the reporter's own.
bool IsReporterThread();

// The table's lock. Whoever holds it must not wait for anything else.
std::timed_mutex& ThreadNameTableLock();
