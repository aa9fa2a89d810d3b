/*
 * Loading an optional shared library on first use (the print spooler's and
 * the sound system's), so the program starts without them and a missing one
 * only makes its device unavailable, with the reason.
 */
#pragma once

#include <dlfcn.h>

#include <optional>
#include <string>
#include <type_traits>

namespace korvanel {

// A library being loaded; the first function found missing is remembered.
struct SharedLibrary {
    const char* file;   // "libcups.so.2"
    const char* label;  // "the CUPS library"
    void* handle = nullptr;
    const char* missing = nullptr;
};

// The loading is marked cold: it runs once, when the device is first used,
// and the compiler then places its code apart from the start-up's.

// Opens the library; the reason when it is not installed.
[[gnu::cold]] inline std::optional<std::string> openLibrary(SharedLibrary& lib) {
    lib.handle = ::dlopen(lib.file, RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr)
        return std::string(lib.label) + " (" + lib.file + ") is not installed";
    return std::nullopt;
}

// Looks up one function by name into fn.
template <typename Fn>
void needFunction(SharedLibrary& lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<std::remove_reference_t<Fn>>(::dlsym(lib.handle, name));
    if (fn == nullptr && lib.missing == nullptr) lib.missing = name;
}

// After the look-ups: closes the library again and gives the reason when a
// function was missing.
[[gnu::cold]] inline std::optional<std::string> finishLoading(SharedLibrary& lib) {
    if (lib.missing == nullptr) return std::nullopt;
    ::dlclose(lib.handle);
    lib.handle = nullptr;
    return std::string(lib.label) + " (" + lib.file + ") has no " + lib.missing;
}

}  // namespace korvanel
