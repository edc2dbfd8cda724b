// Item texts are built from server records and data-file templates: any
// template, record, character, attribute table or item list must give a
// text, never a crash. The input is one JSON object: "t" template, "r"
// record, "u" character record, "a" attribute table, "l" item list, "s"
// style, "m" list mode.
#include "core/core_data.h"
#include "core/game_entry.h"
#include "core/item_tooltip_text.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/services/character.h"
#include "core/text_format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

void set_up() {
    core::job_names() = {"战士", "法师", "道士"};
    core::character_services().hero_slots_panel.get_hero_job.set([] { return 2; });
    bool ok = false;
    std::string error;
    core::core_data_tables().item_table =
        core::JsonCodec().parse(R"([{"name": "金币"}, {"name": "银两"}, {}, 5, "x"])", ok, error);
}

int as_int(const core::JsonValue& value) {
    const std::int64_t n = value.as_int64();
    return n < -1000 || n > 1000 ? 0 : static_cast<int>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    bool ok = false;
    std::string error;
    const core::JsonValue input =
        core::JsonCodec().parse(std::string_view(reinterpret_cast<const char*>(data), size), ok, error);
    core::core_data_tables().attribute_table = input.member("a");
    core::character_services().user_data.set([user = input.member("u")] { return user; });
    const int style = as_int(input.member("s"));
    (void)core::build_item_tooltip(input.member("t"), input.member("r"), style);
    (void)core::item_list_text(input.member("l").as_text(), as_int(input.member("m")));
    (void)core::special_effect_name(as_int(input.member("s")));
    (void)core::chinese_numeral(input.member("n").as_int64());
    return 0;
}
