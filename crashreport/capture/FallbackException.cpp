/*
 * Turns a fault signal into an exception object in two steps. The signal handler records the fault
 * in a table of 16 slots, each claimed by thread id with one atomic exchange. Later,
 * MakeFallbackException takes that thread's record, frees its slot and has the creator (or
 * QelException by default) build the object from FaultSignalMessage. The message names the signal,
 * the instruction address and, for memory faults, the accessed address.
 */
#include "crashreport/capture/FallbackException.h"

#include "crashreport/toolkit/text/NumberText.h"
#include "crashreport/toolkit/text/QelTypes.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// One slot per failing thread; a thread takes a free slot with one atomic exchange, so that
// a signal handler can write it.
struct FaultSlot {
    // Zero marks a free slot, so a nonzero thread id owns it.
    std::atomic<TThreadId> owner{0};
    TFaultSignal fault;
};
// When other threads hold all 16 slots, a fault is not recorded, and the object is later made from
// what the caller knows.
std::array<FaultSlot, 16> faultSlots;

// A fault this close below the stack pointer is the stack running into its guard.
constexpr std::uintptr_t stackOverflowReach = 64 * 1024;

std::string hex64(std::uintptr_t value) {
    return Int64ToHexFill(static_cast<std::int64_t>(value), 16, '0');
}

bool isStackOverflow(const TFaultSignal& fault) {
    // The fault counts as a stack overflow from 64 KiB below the stack pointer up to 4 KiB above
    // it. With sp 0x70000000, address 0x6FFFF000 qualifies; address 0x6FFE0000 gives 0x6FFF0000
    // after adding 64 KiB, which is below sp, so it reads as an access violation.
    return fault.signal == SIGSEGV && fault.addressKnown && fault.stackPointer != 0 &&
           fault.address + stackOverflowReach >= fault.stackPointer &&
           fault.address < fault.stackPointer + 4096;
}

const char* arithmeticText(int code) {
    // Other si_code values, such as FPE_FLTUND, read "Arithmetic error".
    switch (code) {
    case FPE_INTDIV:
        return "Integer division by zero";
    case FPE_INTOVF:
        return "Integer overflow";
    case FPE_FLTDIV:
        return "Floating-point division by zero";
    case FPE_FLTOVF:
        return "Floating-point overflow";
    case FPE_FLTINV:
        return "Invalid floating-point operation";
    default:
        return "Arithmetic error";
    }
}

const char* description(const TFaultSignal& fault) {
    switch (fault.signal) {
    case SIGSEGV:
        return isStackOverflow(fault) ? "Stack overflow" : "Access violation";
    case SIGBUS:
        return "Bus error";
    case SIGFPE:
        return arithmeticText(fault.code);
    case SIGILL:
        return "Illegal instruction";
    case SIGABRT:
        return "Abnormal program termination";
    case SIGSYS:
        return "Bad system call";
    default:
        return "Signal";
    }
}

std::string signalName(int signal) {
    // sigabbrev_np gives the name without its prefix ("SEGV"), or null for a number it does not
    // know; the bare number is then used.
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : std::to_string(signal);
}

std::exception_ptr qelExceptionFor(const TFaultSignal& fault) {
    return std::make_exception_ptr(QelException(FaultSignalMessage(fault)));
}

} // namespace

std::string FaultSignalMessage(const TFaultSignal& fault) {
    // A sender is set only for signals sent by another process, so the message names that process
    // instead of describing a fault.
    if (fault.sender != 0) {
        std::string text = "Signal " + signalName(fault.signal) + " sent by process " +
                           std::to_string(fault.sender);
        if (fault.senderName[0] != '\0') {
            // strnlen bounds the name at 15 characters even if it lacks a terminator.
            text += " (" + std::string(fault.senderName, strnlen(fault.senderName, 15)) + ")";
        }
        return text + ", received at address " + hex64(fault.instruction);
    }
    std::string text = std::string(description(fault)) + " at address " + hex64(fault.instruction);
    // The accessed address is added only for memory faults whose address came from the kernel.
    if ((fault.signal == SIGSEGV || fault.signal == SIGBUS) && fault.addressKnown) {
        text += ", accessing address " + hex64(fault.address);
    }
    return text + " (" + signalName(fault.signal) + ")";
}

void InstallFallbackExceptClass(std::atomic<TFallbackExceptCreator>& creator) {
    // The exchange succeeds only while no creator is set, so a creator the program installed first
    // stays.
    TFallbackExceptCreator none = nullptr;
    creator.compare_exchange_strong(none, qelExceptionFor);
}

void RecordFaultSignal(const TFaultSignal& fault) {
    const TThreadId self = CurrentThreadId();
    for (FaultSlot& slot : faultSlots) {
        TThreadId free = 0;
        // The record goes to the first slot that is free or already this thread's own; a repeated
        // fault in one thread overwrites its earlier record there.
        if (slot.owner.load() == self || slot.owner.compare_exchange_strong(free, self)) {
            slot.fault = fault;
            return;
        }
    }
}

std::exception_ptr MakeFallbackException(TThreadId thread, const TFaultSignal& known,
                                         TFallbackExceptCreator make) {
    TFaultSignal fault = known;
    for (FaultSlot& slot : faultSlots) {
        // Freeing the slot means a second call without a new record falls back to the known
        // values.
        if (slot.owner.load() == thread) {
            fault = slot.fault;
            slot.owner = 0;
            break;
        }
    }
    return make ? make(fault) : qelExceptionFor(fault);
}
