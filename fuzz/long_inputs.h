#pragma once
// A real answer or core data file runs to a megabyte and more, while
// libFuzzer tries inputs of at most 4096 bytes unless told otherwise: give it
// -max_len=1048576 when the command line sets no length of its own.

#include <cstring>
#include <vector>

inline void ask_for_long_inputs(int* argc, char*** argv) {
    static std::vector<char*> args;
    for (int i = 0; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) {
            return;
        }
    }
    static char max_len[] = "-max_len=1048576";
    args.assign(*argv, *argv + *argc);
    args.push_back(max_len);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}
