#pragma once
// What the page program may do once it reads a stranger's page: read its
// fonts and its toolkit's files, and nothing more. It opens no connection,
// starts no program, writes, changes or makes no file, signals no other
// process and reads none of the user's files.

namespace page {

// Whether this build runs under AddressSanitizer: its shadow memory needs
// more address space, and its leak checker a tracer thread at exit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Closes every descriptor but the standard three, and `keep` when it is one
// (the screens' shared memory the box hands over), whatever the program was
// started with. The first thing the program does.
void close_inherited_descriptors(int keep = -1);

enum class Sandbox {
    namespaces_and_landlock, // a mount namespace shows only what it may read, Landlock on top
    namespaces,              // the kernel has no Landlock: the namespace alone
    landlock,                // no namespace could be made: Landlock limits opening, and what is
                             // outside the folders stays visible by name (stat, access, readlink)
    failed,                  // said on the error stream; the program must not read a page
};

// Confines the calling process for the rest of its life: no new privileges,
// no capabilities, no core, no file grown, only the system calls of
// page/sandbox_policy.cpp, and reading only from the fonts', fontconfig's
// and the system libraries' folders: a user and mount namespace that shows
// nothing else wherever the kernel lets the program make one, and Landlock
// over it at the kernel's version (or alone, where no namespace can be
// made). The filter is the last thing loaded. Called once the toolkit has
// read its configuration and before anything of a page is read, while the
// process has one thread.
Sandbox enter_sandbox();

} // namespace page
