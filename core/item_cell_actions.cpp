// The item actions of a cell: what the client can check is checked here,
// everything else is the server's answer, applied through its sections.
#include "core/core_data.h"
#include "core/game_request.h"
#include "core/item_cell.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/items.h"
#include "core/services/shell.h"
#include "core/sound_effect.h"
#include "platform/window.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace core {
namespace {

// While a request waits, clicks on the grids could start a second action
// on the same items.
void set_grids_disabled(std::initializer_list<std::string_view> names, bool disabled) {
    // The window is looked up afresh on each call, and a name it does not have is skipped, so
    // callers can pass both grids without testing for them first.
    const platform::Window window = platform::find_window(kMainWindowName);
    for (const std::string_view name : names) {
        if (window.has_control(name)) {
            window.control(name).set_disabled(disabled);
        }
    }
}

constexpr std::string_view kBagGrid = "动画框_背包";
constexpr std::string_view kWarehouseGrid = "动画框_仓库";

// use and lock call this once the grids are enabled again, whether or not an answer came.
// put_into_collection resets the bag's selection alone, and sell leaves both as they are.
void clear_both_selections() {
    item_services().bag_panel.set_selection(0);
    item_services().warehouse_panel.set_selection(0);
}

// Takes the template's "bclass". Kinds not listed here fall through to 11, which is also the sound
// lock plays.
int use_sound_of(std::string_view kind) {
    if (kind == "衣服") {
        return 12;
    }
    if (kind == "武器") {
        return 10;
    }
    if (kind == "石头") {
        return 2;
    }
    if (kind == "天书") {
        return 1;
    }
    return 11;
}

} // namespace

// Returns the 1-based number of the first set whose "item" list names the template, or -1 when
// none does. Both the list and the wanted id are wrapped in bars so that only whole ids match: 12
// is found in "31|12" because "|31|12|" contains "|12|", but not in "112|7".
std::int64_t find_collection_set(std::int64_t template_id) {
    const std::string key = "|" + std::to_string(template_id) + "|";
    const JsonValue& sets = core_data_tables().collection_table;
    const std::int32_t count = sets.count();
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::string list = "|" + sets.element(i).member("item").as_text() + "|";
        if (list.find(key) != std::string::npos) {
            return i;
        }
    }
    return -1;
}

// Purely local: no request is sent and no grid is disabled. The forge panel gets a copy of the
// record, and its verdict is passed on as the result.
bool ItemCell::put_into_forge() {
    // An id of 0 marks an empty cell, and a missing "id" reads as 0 too. The other actions open
    // with the same test.
    if (m_record.member("id").as_int64() == 0) {
        return false;
    }
    return item_services().forge_panel.put_item(m_record.copy(), 0, false);
}

// The local checks run from the general to the particular, each with its own hint, and the first
// that fails ends the action before anything is sent or disabled. An empty cell is left without a
// hint.
void ItemCell::put_into_collection() {
    const std::int64_t id = m_record.member("id").as_int64();
    if (id == 0) {
        return;
    }
    if (m_template.member("aclass").as_text() != "装备") {
        log_message("<红>只有装备才能放入神兵图鉴！", kHintChannel);
        return;
    }
    // Two different ids are in play. The set is looked up by the template's id, while the
    // request's "id" is that of the owned instance, and "type" carries the set number found here.
    const std::int64_t set = find_collection_set(m_template.member("id").as_int64());
    if (set < 0) {
        log_message("<红>该装备不属于神兵图鉴中的装备，无法放入！", kHintChannel);
        return;
    }
    if (coefficient() <= 0) {
        log_message("<黄>系数太低，无法放入图鉴！", kHintChannel);
        return;
    }
    // All early returns lie above this line, so once the grid is disabled the code always reaches
    // the line that enables it. A new return placed further down would have to enable it first.
    set_grids_disabled({kBagGrid}, true);
    const JsonValue answer =
        send_game_request(GameRequest("item", "sc").field("type", set).field("id", id).text());
    // A null answer applies and logs nothing, but the grid and the selection are still restored
    // below.
    if (!answer.is_null()) {
        apply_answer_and_log(answer, kHintChannel);
    }
    set_grids_disabled({kBagGrid}, false);
    item_services().bag_panel.set_selection(0);
}

// Equipment is sent with a count of 1 whatever num says: num 5 goes out as 1 for a weapon and as 5
// for a stack of plain items. A seat above 0 asks for a gem to be set there.
void ItemCell::use(int num, int seat, bool allow_gem) {
    const std::int64_t id = m_record.member("id").as_int64();
    if (id == 0) {
        return;
    }
    // Read before the wait: the answer may empty or refill this cell.
    const std::string kind = m_template.member("bclass").as_text();
    const bool equipment = m_template.member("aclass").as_text() == "装备";
    // This comes before the seat test, so a gem is refused without allow_gem even when a seat is
    // given.
    if (!allow_gem && kind == "石头") {
        log_message("<黄>宝石无法直接使用。请先点开宝石界面，然后再点击宝石格子前面的按钮放入宝石。",
                    kHintChannel);
        return;
    }
    if (seat > 0 && kind != "石头") {
        log_message("<黄>只有宝石才可以镶嵌。", kHintChannel);
        return;
    }
    set_grids_disabled({kBagGrid, kWarehouseGrid}, true);
    const JsonValue answer = send_game_request(GameRequest("item", "yong")
                                                   .field("id", id)
                                                   .field("num", equipment ? 1 : num)
                                                   .field("seat", seat)
                                                   .text());
    if (!answer.is_null()) {
        if (equipment) {
            play_sound_effect(use_sound_of(kind));
        }
        // The sections are applied before the text is logged, so this cell may already hold
        // something else. From here on only the answer and the values read earlier are used.
        apply_answer_sections(answer);
        // Logged even when empty: the line says the item was used.
        const std::string text = answer.member("t").as_text();
        log_message(text, kHintChannel);
        // Only the presence of "tj" counts, not its value. What is added to the statistics is the
        // same text that was just logged.
        if (!answer.member("tj").is_null()) {
            shell_services().drop_statistics.add_reward_text(text);
        }
    }
    set_grids_disabled({kBagGrid, kWarehouseGrid}, false);
    clear_both_selections();
}

// The wanted state travels in the "seat" field: flag 1 sends 1, and any other flag sends 0.
void ItemCell::lock(int flag) {
    const std::int64_t id = m_record.member("id").as_int64();
    if (id == 0) {
        return;
    }
    set_grids_disabled({kBagGrid, kWarehouseGrid}, true);
    const JsonValue answer =
        send_game_request(GameRequest("item", "suo").field("id", id).field("seat", flag == 1 ? 1 : 0).text());
    if (!answer.is_null()) {
        play_sound_effect(11);
        apply_answer_sections(answer);
        log_message(answer.member("t").as_text(), kHintChannel);
    }
    set_grids_disabled({kBagGrid, kWarehouseGrid}, false);
    clear_both_selections();
}

// As in use, equipment goes out with a count of 1 whatever num says.
void ItemCell::sell(int num) {
    const std::int64_t id = m_record.member("id").as_int64();
    if (id == 0) {
        return;
    }
    const bool equipment = m_template.member("aclass").as_text() == "装备";
    set_grids_disabled({kBagGrid, kWarehouseGrid}, true);
    const JsonValue answer = send_game_request(
        GameRequest("item", "sell").field("id", id).field("num", equipment ? 1 : num).text());
    // The grids are enabled as soon as the wait is over, before the answer is applied; use and
    // lock do it afterwards.
    set_grids_disabled({kBagGrid, kWarehouseGrid}, false);
    if (!answer.is_null()) {
        apply_answer_sections(answer);
        log_message(answer.member("t").as_text(), kHintChannel);
    }
}

// Unlike the other requests here, this one disables no grid, touches no selection and logs to the
// info channel. type and ku are sent as given, without a local range check.
void ItemCell::move_to_warehouse(int type, int ku) {
    const std::int64_t id = m_record.member("id").as_int64();
    if (id == 0) {
        return;
    }
    const JsonValue answer = send_game_request(
        GameRequest("item", "itemku").field("id", id).field("type", type).field("ku", ku).text());
    if (!answer.is_null()) {
        apply_answer_sections(answer);
        log_message(answer.member("t").as_text(), kInfoChannel);
    }
}

} // namespace core
