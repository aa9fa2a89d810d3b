/*
 * Loading an optional shared library on first use (the print spooler's, the
 * sound system's and the CSV reader's), so the program starts without them
 * and a missing one only makes its device or command unavailable, with the
 * reason and the package that provides it.
 */
#pragma once

#include <dlfcn.h>

#include <optional>
#include <string>
#include <type_traits>

#include "failure.h"

namespace korvanel {

// A library loaded on first use: open while handle is set; the first function
// found missing on the last attempt is remembered.
struct SharedLibrary {
    const char* file;     // "libcups.so.2"
    const char* label;    // "the CUPS library"
    const char* package;  // "libcups2", the Debian package that provides it
    void* handle = nullptr;
    const char* missing = nullptr;
};

// Opens the library; the reason when it is not installed.
inline Status openLibrary(SharedLibrary& lib) {
    lib.missing = nullptr;
    lib.handle = ::dlopen(lib.file, RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr)
        return Failure::because(std::string(lib.label) + " (" + lib.file +
                                ") is not installed: install the " + lib.package + " package");
    return Status::done();
}

// Looks up one function by name into fn.
template <typename Fn>
void needFunction(SharedLibrary& lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<std::remove_reference_t<Fn>>(::dlsym(lib.handle, name));
    if (fn == nullptr && lib.missing == nullptr) lib.missing = name;
}

// After the look-ups: closes the library again and gives the reason when a
// function was missing.
inline Status finishLoading(SharedLibrary& lib) {
    if (lib.missing == nullptr) return Status::done();
    ::dlclose(lib.handle);
    lib.handle = nullptr;
    return Failure::because(std::string(lib.label) + " (" + lib.file + ") has no " + lib.missing +
                            ": install the " + lib.package + " package");
}

// Loads the library unless it is loaded already, looking up its functions
// with lookUp(need), where need(name, fn) fills one function pointer; the
// reason when it cannot be used. A failed attempt is made again next time, so
// a library installed meanwhile is found.
template <typename LookUp>
Status loadLibrary(SharedLibrary& lib, LookUp lookUp) {
    if (lib.handle != nullptr) return Status::done();
    if (Status opened = openLibrary(lib); !opened) return opened;
    lookUp([&](const char* name, auto& fn) { needFunction(lib, name, fn); });
    return finishLoading(lib);
}

}  // namespace korvanel
