// Item cells are filled from server records: any sequence of records, on a
// cell of any id, must keep the cell usable and never crash. The input is
// one JSON object: "t" a template (item 8 of the table), "r" one record or
// an array of them applied in order, "c" the cell id, "p" a pointer point.
// The canvas is a handle without a window, so every drawing call is a no-op
// and only the cell's own logic runs; the packages are small stand-ins.
#include "core/core_data.h"
#include "core/item_cell.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/pack_file.h"
#include "core/resource_pack.h"
#include "platform/decompress.h"
#include "platform/files.h"
#include "platform/sprite_canvas.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int kItemPictures = 2700;

core::JsonValue parse(std::string_view text) {
    bool ok = false;
    std::string error;
    return core::JsonCodec().parse(text, ok, error);
}

void write_package(const std::filesystem::path& file, int entries) {
    std::vector<core::PackFileEntry> list;
    const std::string block = platform::compress_data("x");
    for (int n = 1; n <= entries; ++n) {
        list.push_back({std::to_string(n), block, 0, 0});
    }
    platform::write_whole_file(file, core::make_pack_file(core::kPackHeader, list, core::package_password()));
}

void set_up() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("quarvel_item_cell_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    platform::set_program_dir(dir);
    core::clear_resource_packages();
    const int sizes[] = {kItemPictures, 1, 1, 1, 1, 300};
    for (int k = 0; k < 6; ++k) {
        const auto file = dir / ("p" + std::to_string(k + 1) + ".dll");
        write_package(file, sizes[k]);
        core::add_resource_package(file);
    }
    core::open_resource_packages();
}

// Item 8 comes from the input; the data file's pictures stay inside the
// package, as the program's own data does.
void set_item_table(core::JsonValue item_template) {
    core::JsonValue table = parse(R"([
        {"name": "药", "aclass": "道具", "bclass": "杂物", "picture": 5},
        {"name": "剑", "aclass": "装备", "bclass": "武器", "picture": 6},
        {"name": "天书", "aclass": "装备", "bclass": "天书", "picture": 7},
        {"name": "宝石", "aclass": "装备", "bclass": "石头", "lvl": 3, "picture": 8},
        {"name": "链", "aclass": "装备", "bclass": "项链", "picture": 9},
        {"name": "符文", "aclass": "装备", "bclass": "宝石", "picture": 0},
        {"name": "勋章", "aclass": "装备", "bclass": "勋章", "picture": 2640}])");
    if (item_template.type() == core::json_object) {
        core::JsonValue picture;
        picture.set_int64(item_template.member("picture").as_int64() % kItemPictures);
        item_template.set_member("picture", picture);
        core::JsonValue level;
        level.set_int64(item_template.member("lvl").as_int64() % 1000);
        item_template.set_member("lvl", level);
    }
    table.append(item_template);
    core::core_data_tables().item_table = table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    const core::JsonValue input = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    set_item_table(input.member("t"));
    const std::int64_t id = input.member("c").as_int64();
    core::ItemCell cell;
    cell.create(platform::SpriteCanvas(), id < -5000 || id > 5000 ? 5 : static_cast<int>(id), 10, 10, 36, 33);
    const core::JsonValue records = input.member("r");
    const int px = static_cast<int>(input.member("p").as_int64() % 100);
    const auto feed = [&](const core::JsonValue& record) {
        cell.set_item(record);
        (void)cell.tooltip_text();
        (void)cell.hover(px, px);
        (void)cell.select_at(px, px, 0);
        (void)cell.count();
        (void)cell.coefficient();
        (void)cell.item_id();
    };
    if (records.type() == core::json_array) {
        for (std::int32_t n = 1; n <= records.count() && n <= 64; ++n) {
            feed(records.element(n));
        }
    } else {
        feed(records);
    }
    // A right click on any other filled cell uses its item: a request, which
    // this target has no server (nor application) for.
    if (cell.cell_id() < 201 || cell.cell_id() > 203) {
        cell.clear();
    }
    (void)cell.right_click(px, px);
    cell.clear();
    return 0;
}
