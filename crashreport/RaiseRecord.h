#pragma once

#include <cstdint>
#include <typeinfo>

// The latest C++ throw of a thread, as the raise hook records it at the throw site. The hook
// comes with this unit: a program that asks for raised exceptions has every throw recorded.
struct TRaiseRecord {
    void* object = nullptr;
    const std::type_info* type = nullptr;
    std::uintptr_t address = 0; // where the throw was made
};
void RecordRaise(const TRaiseRecord& raise);
// Fills a missing object and address from the calling thread's latest throw; the type comes
// along when the object is the one that was thrown.
TRaiseRecord GetRaisedException(void* object, std::uintptr_t address);
