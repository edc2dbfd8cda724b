// The help page decodes every picture a server's page names: any bytes must
// decode or be refused without a crash, a hang or a read past the input,
// under the bounds the page gives (a small one and a screenful), and what
// is decoded never holds more pixels than the bound nor more than the
// header promised.
#include "platform/picture_decoder.h"

#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "picture_decoder_fuzz: %s\n", what);
    std::abort();
}

void check(std::string_view bytes, const std::optional<QSize>& size, std::uint64_t bound) {
    const auto frames = platform::decode_picture(bytes, bound);
    if (!frames.empty() && !size) {
        fail("decoded a picture whose header gives no size");
    }
    std::uint64_t held = 0;
    for (const platform::DecodedFrame& frame : frames) {
        const QImage& image = frame.image;
        if (image.isNull() || image.format() != QImage::Format_ARGB32) {
            fail("a frame without pixels or in another format");
        }
        if (image.width() > size->width() || image.height() > size->height()) {
            fail("a frame larger than the header's size");
        }
        held += static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height());
    }
    if (held > bound) {
        fail("frames holding more pixels than the bound");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<QSize> header = platform::picture_size(bytes);
    if (header && (header->width() <= 0 || header->height() <= 0)) {
        fail("an empty size from the header");
    }
    check(bytes, header, 64 * 64);
    check(bytes, header, 1024 * 768);
    return 0;
}
