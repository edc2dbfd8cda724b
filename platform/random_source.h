#pragma once
// The client's one source of random integers. Seeded from the system at
// first use; a test seeds it to replay the same draws.

#include <cstdint>

namespace platform {

// An integer from low to high, both included; low when high is below it.
int random_int(int low, int high);

void seed_random(std::uint64_t seed);

} // namespace platform
