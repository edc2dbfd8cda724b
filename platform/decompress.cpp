#include "platform/decompress.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <zlib.h>

namespace platform {
namespace {

std::uint32_t read_u32(std::string_view bytes, std::size_t pos) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]);
    }
    return v;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// One inflate state and one output buffer per thread, kept between calls: a
// package fetch inflates one entry after another, and setting up zlib's
// state and window and growing a fresh buffer each time cost as much as
// inflating a small picture.
class Inflater {
public:
    Inflater() { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~Inflater() {
        if (m_ready) {
            inflateEnd(&m_stream);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // `filled`: the stream went on past `capacity` bytes.
    std::string inflate_block(std::string_view stream, std::uint64_t capacity, bool& filled);

private:
    z_stream m_stream{};
    bool m_ready = false;
    std::unique_ptr<char[]> m_buffer; // never zero-filled: inflate writes before we read
    std::size_t m_buffer_size = 0;
};

// A larger buffer is given back after the call instead of being kept for
// the thread's lifetime.
constexpr std::size_t kKeptBufferSize = 16u << 20;

std::string Inflater::inflate_block(std::string_view stream, std::uint64_t capacity, bool& filled) {
    // The last call may have failed half-way: start from a clean state (this
    // also forgets its window, so no stream can reach into the one before).
    if (!m_ready || inflateReset(&m_stream) != Z_OK) {
        return {};
    }
    constexpr std::uint64_t kMaxStep = std::numeric_limits<uInt>::max();
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    m_stream.avail_in = static_cast<uInt>(std::min<std::uint64_t>(stream.size(), kMaxStep));
    // The header's n is outside input: a new buffer is no larger than the
    // stream could plausibly fill, and grows as the stream produces bytes.
    const std::uint64_t plausible = std::max<std::uint64_t>(64 * 1024, 4 * std::uint64_t{stream.size()});
    std::uint64_t size = std::min(capacity, std::max<std::uint64_t>(plausible, m_buffer_size));
    std::uint64_t produced = 0;
    int rc = Z_OK;
    for (;;) {
        if (m_buffer_size < size) {
            auto grown = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
            if (produced > 0) {
                std::memcpy(grown.get(), m_buffer.get(), static_cast<std::size_t>(produced));
            }
            m_buffer = std::move(grown);
            m_buffer_size = static_cast<std::size_t>(size);
        }
        m_stream.next_out = reinterpret_cast<Bytef*>(m_buffer.get() + produced);
        m_stream.avail_out = static_cast<uInt>(std::min(size - produced, kMaxStep));
        // Z_FINISH: the whole output is at hand, so zlib need not keep a
        // copy of it in its window.
        rc = inflate(&m_stream, Z_FINISH);
        produced = static_cast<std::uint64_t>(reinterpret_cast<char*>(m_stream.next_out) - m_buffer.get());
        if (rc != Z_BUF_ERROR || m_stream.avail_out != 0) {
            break; // the end, an error or a cut stream
        }
        if (produced == size) {
            if (size == capacity) {
                filled = true;
                break;
            }
            size = std::min(capacity, 2 * size);
        }
    }
    std::string out;
    if (rc == Z_STREAM_END) {
        out.assign(m_buffer.get(), static_cast<std::size_t>(produced));
    }
    if (m_buffer_size > kKeptBufferSize) {
        m_buffer.reset();
        m_buffer_size = 0;
    }
    return out;
}

} // namespace

std::string decompress_data(std::string_view block, std::uint64_t max_bytes, bool* too_large) {
    if (too_large != nullptr) {
        *too_large = false;
    }
    if (block.size() < 8 || read_u32(block, 0) != kCompressedBlockMagic) {
        return {};
    }
    const std::uint64_t n = read_u32(block, 4);
    if (n == 0) {
        return {};
    }
    if (n > max_bytes) {
        if (too_large != nullptr) {
            *too_large = true;
        }
        return {};
    }
    thread_local Inflater inflater;
    bool filled = false;
    std::string out = inflater.inflate_block(block.substr(8), std::min(2 * n, max_bytes), filled);
    // Past 2 x n the block itself is broken; past the caller's bound alone it is too large.
    if (filled && 2 * n > max_bytes && too_large != nullptr) {
        *too_large = true;
    }
    return out;
}

std::string compress_data(std::string_view bytes) {
    uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
    std::string out;
    put_u32(out, kCompressedBlockMagic);
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.resize(8 + bound);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + 8), &bound,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    out.resize(8 + bound);
    return out;
}

} // namespace platform
