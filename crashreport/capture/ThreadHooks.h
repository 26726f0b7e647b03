#pragma once

#include <cstddef>
#include <cstdint>

// Every thread of the program is made through pthread_create, which this unit defines in the
// program itself (the system's one is called through the next definition). While the hooks
// are installed, each new thread gets an alternate signal stack, an entry in the thread-name
// table with the thread that created it, and a guard that reports an exception escaping its
// function; its entry leaves the table when the thread ends. A thread ended by pthread_exit
// or a cancel passes through untouched.
void InstallThreadHooks();
void RemoveThreadHooks();

// The alternate signal stack of the calling thread, on which the fault hooks run, so that a
// stack overflow is reported too. A thread that has one already keeps it; the result is the
// stack made here, or nullptr.
void* InstallAlternateStack();
// Threads that ran before the hooks (started by library constructors or preloaded code) did not
// pass the wrapper: each is asked, by a signal of its own, to make its alternate stack too.
// A thread takes the signal when it next runs; one that blocks it, once it unblocks it.
void GiveAlternateStacksToRunningThreads();
// Removes a stack made by InstallAlternateStack from the calling thread and frees it.
void RemoveAlternateStack(void* stack);
inline constexpr std::size_t AlternateStackSize = 256 * 1024;
