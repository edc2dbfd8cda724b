#pragma once
// Inside the JSON value: where the children of the containers of one image
// sit. The parser writes these tables while it writes the image, so reading
// a parsed tree finds every child without decoding its parent again; an
// image from elsewhere gets the table of one level when it is decoded.

#include "core/json_value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

// One child of a container, as offsets from the start of the container's
// image: the key (objects only; cut at a zero byte) and the child's own
// image. `table` is the child's own table when it is a container that has
// one, else k_no_table.
struct JsonEntryAt {
    std::uint32_t key_at;
    std::uint32_t key_size;
    std::uint32_t value_at;
    std::uint32_t value_size;
    std::uint32_t table;
};

inline constexpr std::uint32_t k_no_table = UINT32_MAX;

// One container: where its image starts and its run of entries (members in
// member-table order, or elements in order).
struct JsonTableAt {
    std::size_t base;
    std::uint32_t first;
    std::uint32_t count;
    bool object;
};

// Everything the parser hands over: the image of the root and the tables,
// the root's last.
struct JsonParsedImage {
    std::shared_ptr<const std::string> image;
    std::vector<JsonTableAt> tables;
    std::vector<JsonEntryAt> entries;
    std::uint32_t root = 0;
};

JsonValue json_value_from_parse(JsonParsedImage parsed);

} // namespace core
