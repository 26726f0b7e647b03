#pragma once

#include <cstdint>
#include <exception>
#include <typeinfo>
#include <vector>

// The latest C++ throw of a thread, as the raise hook records it at the throw site, with the
// site's return addresses (a bounded number, the throwing function's first): once the throw
// is caught its frames are gone. The hook comes with this unit: a program that asks for
// raised exceptions has every throw recorded, and shown to the hidden-exception handlers while
// any listen.
// The object is never read through the record: it only identifies the exception.
struct TRaiseRecord {
    void* object = nullptr;
    const std::type_info* type = nullptr;
    std::uintptr_t address = 0; // the throw call itself
};
// Records a throw without a site's return addresses.
void RecordRaise(const TRaiseRecord& raise);
void ClearRaiseRecord();

// An exception and where it was thrown.
struct TRaisedException {
    std::exception_ptr object;
    std::uintptr_t address = 0;
    bool recorded = false; // the address is the raise hook's record of this very object
    std::vector<std::uintptr_t> throwSite; // with recorded: the return addresses at the throw
};
// Fills a missing object from the exception the calling thread is handling (or that is in
// flight), and a missing address from the thread's latest throw when that throw made this
// very object. A record of an exception that was handled and finished is never used.
TRaisedException GetRaisedException(std::exception_ptr object, std::uintptr_t address);
