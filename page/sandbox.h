#pragma once
// What the page program may do once it reads a stranger's page: read its
// fonts and its toolkit's files, and nothing more. It opens no connection,
// starts no program, writes no file and reads none of the user's files.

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
    entered,
    entered_without_landlock, // the kernel cannot limit what it reads
    failed,                   // said on the error stream
};

// Confines the calling process for the rest of its life: no new privileges,
// no core, no file written, a system call filter that refuses connections,
// programs, processes, tracing and files opened for writing (threads stay
// allowed), and reading only from the fonts', fontconfig's and the system
// libraries' folders where the kernel has Landlock. Called once the toolkit
// has read its configuration and before anything of a page is read, while
// the process has one thread.
Sandbox enter_sandbox();

} // namespace page
