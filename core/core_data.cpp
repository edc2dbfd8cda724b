#include "core/core_data.h"

#include "core/json_codec.h"
#include "core/message_box.h"
#include "platform/files.h"
#include "platform/lifetime.h"

namespace core {
namespace {

CoreDataTables g_tables;

// Shown over the login window, which is up while the game is entered.
[[noreturn]] void core_data_error(const std::string& text) {
    show_message_dialog(text, message_notice);
    platform::exit_program(0);
}

} // namespace

CoreDataTables& core_data_tables() {
    return g_tables;
}

void reset_core_data_tables() {
    g_tables = CoreDataTables{};
}

void load_core_data() {
    const std::string text = platform::read_whole_file(platform::program_file("/data/data.dll")).value_or("");
    if (text.empty()) {
        core_data_error("载入核心数据出错！");
    }
    bool ok = false;
    std::string error;
    const JsonValue data = JsonCodec().parse(text, ok, error);
    if (!ok) {
        // The parser's own error text means nothing to the player here.
        core_data_error("解析核心数据出错！");
    }
    auto& t = g_tables;
    t.item_table = data.member("item");
    t.map_table = data.member("map");
    t.monster_table = data.member("monster");
    t.skill_table = data.member("skill");
    t.boss_table = data.member("boss");
    t.collection_table = data.member("sc");
    t.title_table = data.member("title");
    t.city_table = data.member("city");
    t.achievement_table = data.member("achieve");
    t.nobility_table = data.member("jue");
    t.attribute_table = data.member("shuxing");
}

} // namespace core
