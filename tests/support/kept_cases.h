#pragma once
// A page and what the writer keeps of something on it: at least `fewest`,
// at most `most`, and whether the page is cut where its budget ends.

#include <cstddef>
#include <string>

namespace test_support {

struct KeptCase {
    const char* what;
    std::string body;
    std::size_t fewest;
    std::size_t most;
    bool cut;
};

} // namespace test_support
