#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>

// Class names are the demangled C++ names ("std::runtime_error", "QelException").
std::string GetTypeName(const std::type_info* type); // "Unknown" for none
std::string GetClassName(const std::exception_ptr& exception);
// True when the thrown object's class or one of its bases has exactly that name.
bool InheritsFromName(const std::exception_ptr& exception, const std::string& className);
// what() of a std::exception, else the class name; control characters other than CR and LF
// are removed and the text trimmed; "Unknown" when nothing is left.
std::string GetExceptMessage(const std::exception_ptr& exception);

// The latest throw of a thread, as the raise hook records it at the throw site.
struct TRaiseRecord {
    void* object = nullptr;
    const std::type_info* type = nullptr;
    std::uintptr_t address = 0; // where the throw was made
};
void RecordRaise(const TRaiseRecord& raise);
// Fills a missing object and address from the calling thread's latest throw; the type comes
// along when the object is the one that was thrown.
TRaiseRecord GetRaisedException(void* object, std::uintptr_t address);
