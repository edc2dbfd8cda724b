/*
 * Draws uniformly distributed integers from a single 64-bit Mersenne Twister engine, shared by all
 * callers and created at the first draw or seeding.
 */
#include "platform/random_source.h"

#include <random>

namespace platform {
namespace {

std::mt19937_64& generator() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

} // namespace

int random_int(int low, int high) {
    if (high <= low) {
        return low;
    }
    return std::uniform_int_distribution<int>(low, high)(generator());
}

void seed_random(std::uint64_t seed) {
    generator().seed(seed);
}

} // namespace platform
