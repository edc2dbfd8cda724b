#pragma once
// A program started by a benchmark that reports one line on descriptor 3
// (the probe library's first paint, or a measuring child's figures): the
// line, the time from the start to it, and the processor time the child
// used by its end.

#include "bench/resident_memory.h"

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ChildReport {
    std::string line;
    double wall_seconds = 0;
    double cpu_seconds = 0;
};

// Our environment with the probe library preloaded and descriptor 3 named
// to it, offscreen and without sound unless the caller's environment says
// otherwise.
std::vector<std::string> probe_environment();

// Our environment, offscreen and without sound unless it says otherwise.
std::vector<std::string> child_environment();

// Starts argv[0] with the arguments and environment, its output and errors
// dropped, and waits up to `limit_seconds` for a line on descriptor 3; a
// child that reports nothing in time is killed. Nothing when it did not
// report.
std::optional<ChildReport> run_until_report(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& env, int limit_seconds = 30);

} // namespace bench
