#pragma once
// The resident memory of this process now, in kB (0 when it cannot be
// read). Header-only: the probe library preloaded into other programs links
// nothing of ours.

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

inline long resident_kilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

} // namespace bench
