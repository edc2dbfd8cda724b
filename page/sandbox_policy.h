#pragma once
// The page program's system call filter: the calls it is allowed, listed
// in page/sandbox_policy.cpp, some only with the arguments listed there;
// every other one fails with EPERM, and a call of another architecture
// ends the program.

#include <sys/types.h>

namespace page::sandbox_detail {

// What the filter is built for, known before it is loaded.
struct FilterFacts {
    pid_t process = 0; // the program's own process id: the only one it signals
};

// Loads the filter for the calling thread and the threads it starts after.
// Through libseccomp's seccomp_load, the sandbox's last step (a test's
// intruder in the program waits for it).
bool load_filter(const FilterFacts& facts);

} // namespace page::sandbox_detail
