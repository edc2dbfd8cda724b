#pragma once

// A shared library bound at its first use instead of with the program: the
// client defines the library's functions itself, in their place at link
// time, and forwards each call once the library is loaded. Loaded once,
// never unloaded (a library's threads may still run at exit).

#include <dlfcn.h>

namespace platform {

// Looks `name` up in `handle`; a missing function makes the set incomplete.
template <typename Pointer>
void bind_late_call(void* handle, const char* name, Pointer& target, bool& complete) {
    target = reinterpret_cast<Pointer>(::dlsym(handle, name));
    complete = complete && target != nullptr;
}

} // namespace platform

// One member per function, of that function's own pointer type.
#define QUARVEL_LATE_POINTER(name) decltype(&::name) name = nullptr;
#define QUARVEL_LATE_BIND(name) platform::bind_late_call(handle, #name, library.name, library.loaded);

// Defines `Type`, with a pointer for every function CALLS names and `loaded`
// true only when the library and all of them were found, and `accessor()`,
// which loads `soname` the first time it is asked.
#define QUARVEL_LATE_LIBRARY(Type, accessor, soname, CALLS)                                                  \
    struct Type {                                                                                            \
        CALLS(QUARVEL_LATE_POINTER)                                                                          \
        bool loaded = false;                                                                                 \
    };                                                                                                       \
    Type load_##accessor() {                                                                                 \
        Type library;                                                                                        \
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);                                              \
        if (handle == nullptr) {                                                                             \
            return library;                                                                                  \
        }                                                                                                    \
        library.loaded = true;                                                                               \
        CALLS(QUARVEL_LATE_BIND)                                                                             \
        return library;                                                                                      \
    }                                                                                                        \
    const Type& accessor() {                                                                                 \
        static const Type library = load_##accessor();                                                       \
        return library;                                                                                      \
    }
