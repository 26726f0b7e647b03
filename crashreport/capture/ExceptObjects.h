#pragma once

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
