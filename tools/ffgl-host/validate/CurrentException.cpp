/*
 * Produces a readable name for the exception being handled, rethrowing it to tell std::exception
 * types, named with their message, from any other type, which is named through the C++ ABI where
 * the runtime provides one.
 */
#include "tools/ffgl-host/validate/CurrentException.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
#include <cxxabi.h>
#define QIV_HAS_CXXABI 1
#endif

namespace ffglhost {
namespace {

std::string readableTypeName(const char* name) {
    if (name == nullptr) return "an exception of unknown type";
#ifdef QIV_HAS_CXXABI
    int status = 0;
    // The demangler returns a malloc'd buffer, freed here with std::free; on any nonzero status
    // the mangled name is returned as it stands.
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                           std::free);
    if (status == 0 && demangled) return demangled.get();
#endif
    return name;
}

// The type of the exception being handled, whatever it is.
std::string currentTypeName() {
#ifdef QIV_HAS_CXXABI
    const std::type_info* type = abi::__cxa_current_exception_type();
    return readableTypeName(type != nullptr ? type->name() : nullptr);
#else
    return "an exception that is no std::exception";
#endif
}

}  // namespace

std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return readableTypeName(typeid(e).name()) + " (\"" + e.what() + "\")";
    } catch (...) {
        return currentTypeName();
    }
}

}  // namespace ffglhost
