/*
 * Builds the whole picture in one zero-filled string, a 54-byte header and then the pixel rows, so
 * header fields and row padding that are not written stay zero. A width or height of zero or less
 * gives an empty string.
 */
#include "platform/bmp_writer.h"

namespace platform {

std::string encode_bmp24(int width, int height, const std::function<std::uint32_t(int x, int y)>& rgb_at) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    // Rows are padded to a multiple of four bytes: five pixels take 15 bytes, stored as 16.
    const int row_bytes = (width * 3 + 3) / 4 * 4;
    const int pixel_bytes = row_bytes * height;
    constexpr int header_bytes = 54;
    std::string bmp(static_cast<std::size_t>(header_bytes + pixel_bytes), '\0');
    // Writes the lowest byte first, whatever the machine's own byte order.
    auto put32 = [&bmp](int at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bmp[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(header_bytes + pixel_bytes));
    put32(10, header_bytes);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    // A positive height declares bottom-up rows, so it must agree with the loop below.
    put32(22, static_cast<std::uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, static_cast<std::uint32_t>(pixel_bytes));
    put32(38, 2835);
    put32(42, 2835);
    // Rows are stored bottom-up, each pixel as blue, green, red.
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = rgb_at(x, y);
            const auto at = static_cast<std::size_t>(header_bytes + row * row_bytes + x * 3);
            bmp[at] = static_cast<char>(rgb & 0xFF);
            bmp[at + 1] = static_cast<char>((rgb >> 8) & 0xFF);
            bmp[at + 2] = static_cast<char>((rgb >> 16) & 0xFF);
        }
    }
    return bmp;
}

} // namespace platform
