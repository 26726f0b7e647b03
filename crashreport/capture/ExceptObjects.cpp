/*
 * Turns an exception_ptr into readable names and text through the Itanium C++ ABI. Type names are
 * demangled, base classes are found by walking the ABI's type_info subclasses, and messages come
 * from rethrowing the object. Each public function answers "Unknown" for a null pointer.
 */
#include "crashreport/capture/ExceptObjects.h"

#include "crashreport/toolkit/text/QelTypes.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace {

// The type itself is checked before its bases. Single inheritance has one base; multiple or
// virtual inheritance lists several. Any other type_info has no bases and gives false; past depth
// 64 the walk gives up.
bool typeOrBaseNamed(const std::type_info* type, const std::string& name, int depth) {
    if (!type || depth > 64) {
        return false;
    }
    if (GetTypeName(type) == name) {
        return true;
    }
    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(type)) {
        return typeOrBaseNamed(single->__base_type, name, depth + 1);
    }
    if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(type)) {
        for (unsigned i = 0; i < multiple->__base_count; ++i) {
            if (typeOrBaseNamed(multiple->__base_info[i].__base_type, name, depth + 1)) {
                return true;
            }
        }
    }
    return false;
}

std::string cleanedMessage(std::string text) {
    // Codes 0 to 31 except CR and LF are dropped, so "a\tb" becomes "ab". Text left empty after
    // trimming reads "Unknown".
    RemoveChars(text, TCharSet::range(0, 31).remove('\r').remove('\n'));
    TrimText(text);
    return text.empty() ? std::string("Unknown") : text;
}

} // namespace

std::string GetTypeName(const std::type_info* type) {
    if (!type) {
        return "Unknown";
    }
    int status = 0;
    // The demangled buffer is malloc'ed and freed by the unique_ptr. A nonzero status keeps the
    // raw mangled name.
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

std::string GetClassName(const std::exception_ptr& exception) {
    // __cxa_exception_type is a libstdc++ extension and gives the thrown object's dynamic type.
    return exception ? GetTypeName(exception.__cxa_exception_type()) : "Unknown";
}

bool InheritsFromName(const std::exception_ptr& exception, const std::string& className) {
    return exception && typeOrBaseNamed(exception.__cxa_exception_type(), className, 0);
}

std::string GetExceptMessage(const std::exception_ptr& exception) {
    if (!exception) {
        return "Unknown";
    }
    try {
        // Rethrowing is the only way to reach the object. A non-std::exception, such as a thrown
        // int, falls to catch (...) and is described by its class name.
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return cleanedMessage(e.what());
    } catch (...) {
        return cleanedMessage(GetClassName(exception));
    }
}
