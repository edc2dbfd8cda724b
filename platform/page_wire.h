#pragma once
// How a frame's fields are read, for the two readers of frames: the
// program's of requests (page_messages.cpp) and the box's of answers
// (answer_reader.cpp). Numbers are little-endian, texts and bytes come with
// their length first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace page::wire {

enum Kind : std::uint32_t {
    kOpenPage = 1,
    kResources,
    kResize,
    kDrawScreen,
    kSelect,
    kFinishLayout = 6,
    kWants = 101,
    kLaid,
    kScreen,
    kFailed,
    kSelected,
};

// Reads fields from the front of a frame's; a field that does not read
// whole fails this read and every later one.
class In {
public:
    explicit In(std::string_view bytes) : m_rest(bytes) {}
    bool u8(std::uint8_t& value);
    bool u32(std::uint32_t& value);
    bool u64(std::uint64_t& value) { return read(8, value); }
    bool i32(int& value);
    bool f64(double& value);
    bool text(std::string& value, std::size_t most = SIZE_MAX);
    // A count of items each at least `least_bytes` long: no count can ask
    // for more items than the frame holds.
    bool count(std::size_t& value, std::size_t least_bytes, std::size_t most = SIZE_MAX);
    bool whole() const { return m_ok && m_rest.empty(); }

private:
    bool read(int bytes, std::uint64_t& value);
    bool fail();
    std::string_view m_rest;
    bool m_ok = true;
};

// Numbered texts: a count, then each number and text. Items are kept as
// they are read, never made room for from a count a peer wrote.
bool read_pairs(In& in, std::vector<std::pair<std::uint32_t, std::string>>& pairs,
                std::size_t most = SIZE_MAX, std::size_t most_bytes = SIZE_MAX);

} // namespace page::wire
