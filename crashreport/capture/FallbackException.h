#pragma once

#include "crashreport/toolkit/stack/ThreadMsgHandlers.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <sys/types.h>

// What a fault signal tells of a failure that brings no exception object of its own.
struct TFaultSignal {
    int signal = 0;
    int code = 0;                    // the signal's si_code
    std::uintptr_t instruction = 0;  // where the failing thread stood
    std::uintptr_t address = 0;      // the address the fault names (si_addr)
    std::uintptr_t stackPointer = 0; // of the failing thread
    bool addressKnown = false;       // address is the signal's own
    pid_t sender = 0;                // the process that sent the signal, when not this one
    char senderName[16] = {};        // its program name, when it could be read
};

// "Access violation at address 000055D0C0DE1234, accessing address 0000000000000010 (SIGSEGV)";
// a fault just below the stack pointer reads "Stack overflow"; a signal another process sent
// reads "Signal SIGSEGV sent by process 4321 (bash), received at address ...".
std::string FaultSignalMessage(const TFaultSignal& fault);

// Makes the exception object that names such a failure.
using TFallbackExceptCreator = std::exception_ptr (*)(const TFaultSignal& fault);
// Unless the program set a creator already, QelException with FaultSignalMessage becomes the
// class of those objects.
void InstallFallbackExceptClass(std::atomic<TFallbackExceptCreator>& creator);

// Async-signal-safe: keeps the calling thread's fault until its exception object is made.
void RecordFaultSignal(const TFaultSignal& fault);
// The exception object that names a fault signal of that thread: made from the fault recorded
// for it (then forgotten), else from what the caller knows; by the creator, else (none) as
// QelException.
std::exception_ptr MakeFallbackException(TThreadId thread, const TFaultSignal& known,
                                         TFallbackExceptCreator make);
