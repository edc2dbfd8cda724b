/*
 * Turns a text of item stacks such as "101|5/102|3" into JSON records and places such records into
 * a row of item cells. item_list_records() cuts the text at "/" and then at "|"; put_stack() takes
 * one record at a time and adds it to cells already holding that item, or else uses an empty one.
 * Neither keeps state between calls, so what a grid shows depends on the cells passed in.
 */
#include "economy/item_list_cells.h"

#include "core/json_codec.h"

#include <limits>
#include <string>

namespace economy {
namespace {

// Empty parts are kept: "5|" gives "5" and "", and an empty text gives one empty part. The parts
// are views into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Signed addition can overflow only when both numbers have the same sign, so the sign of b alone
// tells which limit to return.
std::int64_t saturated_sum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return sum;
}

} // namespace

std::vector<core::JsonValue> item_list_records(std::string_view text) {
    std::vector<core::JsonValue> records;
    if (text.empty()) {
        return records;
    }
    for (const std::string_view piece : split(text, '/')) {
        const std::vector<std::string_view> fields = split(piece, '|');
        // In "101|5/102" the second piece has one field and is dropped, leaving one record. Fields
        // after the second are ignored.
        if (fields.size() < 2 || fields[1].empty()) {
            continue;
        }
        using core::JsonCodec;
        core::JsonValue record;
        record.set_member("id", JsonCodec::make_text(std::string(fields[0])));
        record.set_member("num", JsonCodec::make_text(std::string(fields[1])));
        record.set_member("itemid", JsonCodec::make_text(std::string(fields[0])));
        records.push_back(std::move(record));
    }
    return records;
}

void put_stack(std::span<core::ItemCell> cells, const core::JsonValue& record) {
    const std::int64_t id = record.member("id").as_int64();
    core::ItemCell* empty = nullptr;
    bool matched = false;
    // The scan runs to the end even after an empty cell is found, because a cell with the same
    // item may come later.
    for (auto& cell : cells) {
        if (!cell.has_item()) {
            if (empty == nullptr) {
                empty = &cell;
            }
            continue;
        }
        if (cell.item_id() == id) {
            core::JsonValue sum = record;
            // The cell is refilled from the new record with the summed count: 3 in the cell and 2
            // in the record give 5.
            sum.set_member("num", core::JsonCodec::make_int64(
                                      saturated_sum(cell.count(), record.member("num").as_int64())));
            cell.set_item(sum);
            matched = true;
        }
    }
    if (!matched && empty != nullptr) {
        empty->set_item(record);
    }
}

} // namespace economy
