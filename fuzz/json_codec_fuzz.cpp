// Answers and the core data file are outside input: any bytes must parse or
// fail with an error text, and whatever parses must survive its image form
// and a copy of any part.
// The same bytes also go through the image decoder as a (lying) image.
#include "core/json_codec.h"
#include "fuzz/long_inputs.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reads a bounded part of the tree, every scalar read and every child taken.
void walk(const core::JsonValue& value, int depth, int& budget) {
    if (--budget < 0 || depth > 600) {
        return;
    }
    (void)value.as_int64();
    (void)value.as_double();
    (void)value.as_bool();
    (void)value.as_text();
    // A kept copy of any part gives the part's image, and so does a copy of
    // that copy.
    const core::JsonValue kept = value.copy();
    if (core::JsonValue::to_image(kept) != core::JsonValue::to_image(value) ||
        core::JsonValue::to_image(kept.copy()) != core::JsonValue::to_image(value)) {
        std::abort();
    }
    std::vector<std::string> names;
    value.member_names(names);
    for (const std::string& name : names) {
        if (!value.has_member(name) && !name.empty()) {
            std::abort();
        }
        walk(value.member(name), depth + 1, budget);
        (void)value.member_image(name);
    }
    const std::int32_t count = value.count();
    for (std::int32_t i = 1; i <= count && budget > 0; ++i) {
        walk(value.element(i), depth + 1, budget);
    }
    if (!value.element(count + 1).is_null()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ask_for_long_inputs(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    core::JsonCodec codec;
    bool ok = false;
    std::string error;
    const core::JsonValue value = codec.parse(text, ok, error);
    if (!ok) {
        if (error.empty() || !value.is_null()) {
            std::abort();
        }
    } else {
        if (value.type() != core::json_object && value.type() != core::json_array) {
            std::abort();
        }
        const core::JsonImage image = core::JsonValue::to_image(value);
        const core::JsonValue back = core::JsonValue::from_image(image);
        if (core::JsonValue::to_image(back) != image) {
            std::abort();
        }
        int budget = 2000;
        walk(back, 0, budget);
        // The parsed tree itself, read through the tables of its parse.
        int parsed_budget = 2000;
        walk(value, 0, parsed_budget);
        (void)codec.print(back, size % 2 == 0);

        // A changed copy leaves the parsed value alone.
        core::JsonValue copy = back;
        copy.append(core::JsonCodec::make_int64(1));
        if (core::JsonValue::to_image(value) != image) {
            std::abort();
        }
        // A cut image decodes what it can.
        int cut_budget = 500;
        walk(core::JsonValue::from_image(std::string_view(image).substr(0, image.size() / 2)), 0, cut_budget);
    }

    int budget = 500;
    walk(core::JsonValue::from_image(text), 0, budget);
    if (size < 4096) {
        (void)core::unescape_json_text(text);
        (void)core::expand_exponent(text);
    }
    return 0;
}
