// Compressed blocks come from files and server answers: any bytes must
// decompress to a bounded result or nothing.
#include "platform/decompress.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr std::uint64_t kLimit = 1u << 20;
    const std::string out = platform::decompress_data(bytes, kLimit);
    if (size >= 8) {
        const std::uint32_t n =
            static_cast<std::uint32_t>(data[4]) | (static_cast<std::uint32_t>(data[5]) << 8) |
            (static_cast<std::uint32_t>(data[6]) << 16) | (static_cast<std::uint32_t>(data[7]) << 24);
        if (out.size() > 2ull * n || out.size() > kLimit) {
            std::abort();
        }
    } else if (!out.empty()) {
        std::abort();
    }
    return 0;
}
