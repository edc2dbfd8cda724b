/*
 * Runs the forge: the chosen mode decides which items the cells accept, the cost shown, the
 * background and the request sent. Items enter through put_item, which picks a cell and refreshes
 * the captions, cost and stat lines. execute checks the materials, sends the cell ids, applies the
 * answer and writes the returned records back into matching cells. Fetching help and sending a
 * request both let other events through, so mode and cells are looked at again afterwards. The
 * mode stays 0 until setup has built the cells, and that value blocks both putting items in and
 * executing.
 */
#include "items/forge_panel.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/help.h"
#include "core/item_record.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/sound_effect.h"
#include "core/ui_picture.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace items {
namespace {

constexpr const char* kCanvas = "动画框_锻造";
constexpr const char* kModeLabel = "标签_锻造模式";
constexpr const char* kHelpBox = "超级编辑框_锻造帮助";
constexpr const char* kRunPictureButton = "图形按钮6";
constexpr const char* kRunButton = "按钮_开始锻造";

constexpr int kRefineBackground = 121;

// Row order matters: the code finds a mode at index mode - 1. A row holds the mode, its button,
// its caption, its background picture and the action name of its request. Modes 1 and 2 share an
// action and differ in the request's type field.
const std::array<ForgeModeInfo, 12> kModes = {{
    {1, "按钮34", "当前模式：普通洗炼", 121, "xilian"},
    {2, "按钮35", "当前模式：特殊洗炼", 121, "xilian"},
    {3, "按钮41", "当前模式：勋章升级", 122, "hexz"},
    {4, "按钮55", "当前模式：幸运传承", 177, "hezfy"},
    {5, "按钮56", "当前模式：黑铁升级", 254, "equipup"},
    {6, "按钮81", "当前模式：装备升级", 176, "heequip"},
    {7, "按钮104", "当前模式：符文吞噬", 235, "fwts"},
    {8, "按钮131", "当前模式：天赋转换", 240, "fwzh"},
    {9, "按钮133", "当前模式：符文之语", 242, "fwzy"},
    {10, "按钮140", "当前模式：龙珠升级", 247, "lzlvup"},
    {11, "按钮166", "当前模式：天赋转移", 252, "hetf"},
    {12, "按钮217", "当前模式：传说培养", 260, "csup"},
}};

bool is_refine(ForgeMode mode) {
    return mode == 1 || mode == 2;
}

std::string text_of(std::int64_t value) {
    return platform::int64_to_text(value);
}

std::int64_t number(const core::JsonValue& value, std::string_view key) {
    return value.member(key).as_int64();
}

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

void play_equipment_sound(const core::ItemTemplate& t) {
    if (!t.is_equipment()) {
        return;
    }
    const std::string kind = t.bclass();
    // Clothes play 12, weapons 10 and other equipment 11; items that are not equipment have
    // already returned without a sound.
    core::play_sound_effect(kind == "衣服" ? 12 : (kind == "武器" ? 10 : 11));
}

} // namespace

const std::array<ForgeModeInfo, 12>& forge_modes() {
    return kModes;
}

ForgeMode forge_mode_of_button(std::string_view button_name) {
    for (const auto& info : kModes) {
        if (button_name == info.button) {
            return info.mode;
        }
    }
    // An unknown button gives 0, which set_mode ignores.
    return 0;
}

MaterialCaption material_caption_text(const core::JsonValue& record, const core::JsonValue& item_template) {
    const core::ItemTemplate t(item_template);
    MaterialCaption caption{t.name(), {}};
    if (!t.is_equipment()) {
        caption.detail = "数量：" + text_of(number(record, "num"));
    } else if (t.bclass() != "宝石") {
        // Summed as a double because xhp and xmp count in tenths. With x1 3, x2 2, xhp 20 and xmp
        // 10 the sum is 5 + 2 + 1, shown as 8.
        double sum = 0;
        for (const char* key : {"x1", "x2", "x3", "x4", "x5"}) {
            sum += static_cast<double>(number(record, key));
        }
        sum +=
            static_cast<double>(number(record, "xhp")) / 10 + static_cast<double>(number(record, "xmp")) / 10;
        caption.detail = "系数：" + text_of(core::saturate<std::int64_t>(sum));
    } else {
        // g2 is also kept in tenths: 15 is shown as +1.5%.
        caption.detail =
            "天赋：+" + platform::double_to_text(static_cast<double>(number(record, "g2")) / 10) + "%";
    }
    return caption;
}

int black_iron_count(std::int64_t c) {
    static constexpr int kOre[] = {1, 2, 4, 8, 16, 24, 38, 64, 90, 120, 140, 160, 180, 200, 265};
    // The coefficient is the index, from 0 to 14: 0 needs 1 ore, 5 needs 24 and 14 needs 265. A
    // value outside the table gives 0 instead of reading past it.
    return c >= 0 && c < static_cast<std::int64_t>(std::size(kOre)) ? kOre[c] : 0;
}

std::string forge_cost_text(ForgeMode mode, std::int64_t c, const core::JsonValue& item_template) {
    const core::ItemTemplate t(item_template);
    std::int64_t level = t.lvl();
    // A positive met replaces the template's own level: met 3 counts as level 3 * 20 + 40 = 100.
    // The saturating helpers keep extreme values from wrapping.
    if (const std::int64_t met = t.number("met"); met > 0) {
        level = core::saturated_sum(core::saturated_product(met, 20), 40);
    }
    switch (mode) {
    case 1: {
        // Coefficient times level times 200, with a tenth of that up to level 10. For coefficient
        // 3, level 10 costs 6000 / 10 = 600 and level 11 costs 6600.
        std::int64_t n = core::saturated_product(core::saturated_product(c, level), 200);
        if (level <= 10) {
            n /= 10;
        }
        return text_of(n) + " 金币";
    }
    case 2:
        return text_of(core::saturated_product(c, 2)) + " 元宝";
    case 3: {
        // 2 to the power c stays a double: a large c ends at the top of
        // the range instead of wrapping.
        const double power = std::ldexp(1.0, static_cast<int>(std::clamp<std::int64_t>(c, -2000, 2000)));
        // The price doubles with each step of the coefficient: with pirce 500, coefficient 0 costs
        // 500 and coefficient 3 costs 8 * 500 = 4000.
        return text_of(core::saturate<std::int64_t>(power * static_cast<double>(t.number("pirce")))) + "战功";
    }
    case 4:
        return "100000";
    case 5:
        return "黑铁矿石×" + text_of(black_iron_count(c));
    case 6:
        // One is added so that coefficient 0 still has a price: at level 40 it costs 1 * 40 * 2000
        // = 80000, and coefficient 1 costs 160000.
        return text_of(
                   core::saturated_product(core::saturated_product(core::saturated_sum(c, 1), level), 2000)) +
               " 金币";
    case 7:
    case 11:
        return "免费";
    case 8:
        return "1000万";
    case 10:
    case 12:
        return "100元宝/次";
    // Mode 9 lands here too and shows no cost.
    default:
        return {};
    }
}

std::string forge_request_text(ForgeMode mode, std::int32_t main, std::int32_t sub1, std::int32_t sub2) {
    if (mode < 1 || mode > static_cast<int>(kModes.size())) {
        return {};
    }
    // The key names depend on the mode: the main item goes out as "id" in some modes and as "ida"
    // in others, so a new mode must be placed in the matching case.
    core::GameRequest request("dj", kModes[static_cast<std::size_t>(mode - 1)].action);
    switch (mode) {
    case 1:
    case 2:
        request.field("id", main).field("type", mode);
        break;
    case 3:
        request.field("id", main);
        break;
    case 8:
        request.field("id", main).field("ida", sub1).field("idb", sub2);
        break;
    case 9:
    case 11:
        request.field("ida", main).field("idb", sub1).field("idc", sub2);
        break;
    case 10:
    case 12:
        request.field("id", main).field("item", sub1);
        break;
    default:
        // Modes 4 to 7 send just the main item and the first sub material.
        request.field("ida", main).field("idb", sub1);
        break;
    }
    return request.text();
}

// ------------------------------------------------------------------ the panel

void ForgePanel::setup() {
    const platform::Window window = main_window();
    if (!window.exists() || !window.has_control(kCanvas)) {
        // Without the canvas nothing is built and the mode is left as it was, so put_item goes on
        // refusing items.
        return;
    }
    const platform::SpriteCanvas canvas(window.control(kCanvas));
    core::register_item_grid(canvas);
    draw_background(kRefineBackground);
    const auto d = [](int v) { return core::dpi_scale(v); };
    for (int i = 1; i <= kCells; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        // Cells stand 51 units apart before scaling: cell 1 has id 201 at height 51, cell 2 has id
        // 202 at height 102. The captions use the same step and so stay beside their cell.
        m_cells[k].create(canvas, 200 + i, d(14), d(51 * i), d(36), d(33));
        m_name_captions[k].create(canvas, d(61), d(51 * i + 2), "", core::kYellow);
        m_detail_captions[k].create(canvas, d(61), d(51 * i + 18), "");
    }
    m_cost_label.create(canvas, d(61), d(208), "0");
    for (int j = 1; j <= kStatLines; ++j) {
        auto& line = m_stat_lines[static_cast<std::size_t>(j - 1)];
        line.create(canvas, d(25), d((j - 1) * 20 + 95), "", core::kGreen);
        // The stat lines start hidden; show_refine_stats reveals them once a main item is present.
        line.set_visible(0);
    }
    // Comes last because switching the mode clears the cells and writes to the captions, cost
    // label and stat lines created above.
    set_mode(1);
}

void ForgePanel::show_help() {
    const ForgeMode mode = m_mode;
    if (mode < 1 || mode > kHelpEntries) {
        return;
    }
    // The cache is indexed by the mode itself, not by mode - 1, and an empty entry means the text
    // has not been fetched yet.
    if (m_help_cache[static_cast<std::size_t>(mode)].empty()) {
        // Clicks go on during the wait: the text belongs to the mode it was
        // asked for, and a mode chosen meanwhile shows its own.
        std::string text = core::show_help_topic(mode, false);
        // An empty result is not stored, so the next call asks again.
        if (!text.empty()) {
            m_help_cache[static_cast<std::size_t>(mode)] = std::move(text);
        }
        // Tested after storing, so a text that arrives too late to be shown is still kept for its
        // own mode.
        if (m_mode != mode) {
            return;
        }
    }
    const platform::Window window = main_window();
    if (window.exists() && window.has_control(kHelpBox)) {
        core::show_tagged_text(window.rich_text_box(kHelpBox), m_help_cache[static_cast<std::size_t>(mode)],
                               core::rtf_prologue());
    }
}

// With a slot number only that cell is emptied, and a number out of range does nothing; without
// one the whole forge is emptied.
void ForgePanel::clear_slots(std::optional<int> slot) {
    if (slot) {
        if (*slot < 1 || *slot > kCells) {
            return;
        }
        m_cells[static_cast<std::size_t>(*slot - 1)].clear();
        set_slot_caption(*slot, std::nullopt);
        // The cost is worked out from cell 1 alone, so emptying another cell leaves it standing.
        if (*slot == 1) {
            m_cost_label.set_text("", core::kYellow);
        }
        show_stat_lines(0);
        return;
    }
    for (int i = 1; i <= kCells; ++i) {
        m_cells[static_cast<std::size_t>(i - 1)].clear();
        set_slot_caption(i, std::nullopt);
        if (i == 1) {
            m_cost_label.set_text("", core::kYellow);
        }
    }
    // With the main cell now empty this hides the stat lines.
    show_refine_stats();
}

void ForgePanel::set_slot_caption(int slot, std::optional<std::string_view> name, std::string_view detail) {
    if (slot < 1 || slot > kCells) {
        return;
    }
    auto& name_line = m_name_captions[static_cast<std::size_t>(slot - 1)];
    auto& detail_line = m_detail_captions[static_cast<std::size_t>(slot - 1)];
    // No name hides both lines, whereas an empty name leaves them visible but blank, as
    // refresh_from_answer does for a used up item.
    if (!name) {
        name_line.set_visible(0);
        detail_line.set_visible(0);
        return;
    }
    name_line.set_text(*name);
    detail_line.set_text(detail, core::kDimGrey);
    name_line.set_visible(1);
    detail_line.set_visible(1);
}

void ForgePanel::right_click(int x, int y) {
    for (int i = 1; i <= kCells; ++i) {
        // The first cell that takes the click ends the search, so one click empties at most one
        // cell.
        if (m_cells[static_cast<std::size_t>(i - 1)].right_click(x, y)) {
            clear_slots(i);
            show_stat_lines(0);
            return;
        }
    }
}

void ForgePanel::hover(int x, int y) {
    for (auto& cell : m_cells) {
        cell.hover(x, y);
    }
}

bool ForgePanel::put_item(const core::JsonValue& record, std::optional<int> slot) {
    if (m_mode == 0) {
        return false; // not set up: there are no cells yet
    }
    // The first free cell of 1 and 2, otherwise 3, whether or not 3 is occupied.
    int target = !m_cells[0].has_item() ? 1 : (!m_cells[1].has_item() ? 2 : 3);
    const core::ItemTemplate t = core::ItemTemplate::of(number(record, "itemid"));
    const MaterialCaption caption = material_caption_text(record, t.json());
    // A valid requested slot overrides the automatic choice, but the mode rules below still have
    // the last word.
    if (slot && *slot >= 1 && *slot <= kCells) {
        target = *slot;
    }
    switch (m_mode) {
    case 1:
    case 2:
        // Refining works on the main item only, so a new item replaces the one in cell 1 even when
        // another slot was asked for.
        target = 1;
        if (!t.is_equipment()) {
            core::log_message("洗炼只允许放入装备！", core::kHintChannel);
            return false;
        }
        break;
    case 3:
        target = 1;
        if (!t.is_equipment() || t.bclass() != "勋章") {
            core::log_message("勋章升级只允许放入勋章！", core::kHintChannel);
            return false;
        }
        break;
    // These modes use three cells, so the target stands.
    case 8:
    case 9:
    case 11:
        break;
    default:
        // The remaining modes use two cells. With both filled the automatic choice is 3, which
        // becomes 2, so the new item replaces the sub material.
        if (target == 3) {
            target = 2;
        }
        break;
    }
    // Reached only after the refusals above, so a refused item makes no sound and changes no cell.
    play_equipment_sound(t);
    m_cells[static_cast<std::size_t>(target - 1)].set_item(record);
    // Must follow set_item, because the cost is read from what cell 1 now holds.
    show_cost();
    set_slot_caption(target, caption.name, caption.detail);
    if (is_refine(m_mode)) {
        show_refine_stats();
    }
    return true;
}

void ForgePanel::show_cost() {
    const core::ItemCell& main = m_cells[0];
    if (main.item_id() == 0) {
        m_cost_label.set_text("", core::kYellow);
        return;
    }
    m_cost_label.set_text(forge_cost_text(m_mode, main.coefficient(), main.item_template()), core::kYellow);
}

void ForgePanel::set_mode(ForgeMode mode) {
    // Choosing the active mode again returns here, so its cells are not emptied.
    if (mode == m_mode || mode < 1 || mode > static_cast<int>(kModes.size())) {
        return;
    }
    // Set before the calls below, since show_help reads the mode from this field.
    m_mode = mode;
    clear_slots();
    show_help();
    // A mode button clicked while the help was fetched has finished its own
    // switch: this one must not paint over it.
    if (m_mode != mode) {
        return;
    }
    const ForgeModeInfo& info = kModes[static_cast<std::size_t>(mode - 1)];
    const platform::Window window = main_window();
    if (window.exists() && window.has_control(kModeLabel)) {
        window.label(kModeLabel).set_caption(info.label);
    }
    if (!is_refine(mode)) {
        draw_background(info.background);
        if (mode == 3) {
            show_stat_lines(0);
        }
    }
    // An item may have been put in during the wait for the help text, so the cost is worked out
    // again although the cells were cleared above.
    show_cost();
    if (is_refine(mode)) {
        draw_background(kRefineBackground);
        show_refine_stats();
    }
}

void ForgePanel::show_stat_lines(int flag) {
    for (auto& line : m_stat_lines) {
        line.set_visible(flag);
    }
}

void ForgePanel::show_refine_stats() {
    const core::ItemCell& main = m_cells[0];
    if (main.item_id() == 0) {
        show_stat_lines(0);
        return;
    }
    show_stat_lines(1);
    const core::JsonValue record = main.record();
    const core::ItemTemplate t(main.item_template());
    struct Line {
        const char* label;
        const char* low;
        const char* high;
        const char* bonus;
    };
    static constexpr Line kLines[kStatLines] = {
        {"攻击：", "a1", "a2", "x1"}, {"魔法：", "b1", "b2", "x2"}, {"道术：", "c1", "c2", "x3"},
        {"防御：", "d1", "d2", "x4"}, {"魔防：", "e1", "e2", "x5"},
    };
    for (std::size_t j = 0; j < std::size(kLines); ++j) {
        const Line& line = kLines[j];
        const auto bonus = static_cast<std::int32_t>(number(record, line.bonus));
        // The bonus raises only the upper end: a1 5, a2 10 and x1 3 give "攻击：5-13(+3)" in green.
        // With x1 0 the line is "攻击：5-10" in grey, and a negative bonus lowers the upper end
        // without a suffix.
        std::string text = std::string(line.label) + text_of(t.number(line.low)) + "-" +
                           text_of(core::saturated_sum(t.number(line.high), bonus));
        if (bonus > 0) {
            text += "(+" + text_of(bonus) + ")";
        }
        m_stat_lines[j].set_text(text, bonus > 0 ? core::kGreen : core::kDimGrey);
    }
}

void ForgePanel::draw_background(int picture) const {
    const platform::Window window = main_window();
    if (window.exists() && window.has_control(kCanvas)) {
        core::show_ui_background(platform::SpriteCanvas(window.control(kCanvas)), picture);
    }
}

// ------------------------------------------------------------------ the operation

bool ForgePanel::materials_ready() const {
    // Logs the reason and returns false, so a check can be written as a condition followed by ||
    // refuse(...).
    const auto refuse = [](const char* text) {
        core::log_message(text, core::kHintChannel);
        return false;
    };
    // A main item is required in every mode, so this is tested before the rules of the single
    // modes.
    if (m_cells[0].item_id() == 0) {
        return refuse("请放入主材料。");
    }
    const core::ItemTemplate main(m_cells[0].item_template());
    const core::ItemTemplate sub1(m_cells[1].item_template());
    const bool has_sub1 = m_cells[1].item_id() != 0;
    switch (m_mode) {
    case 4:
        if (!main.is_equipment()) {
            return refuse("主材料格子请放入幸运+5的武器。");
        }
        return has_sub1 || refuse("请放入副材料。");
    case 5:
        if (!main.is_equipment()) {
            return refuse("主材料格子请放装备。");
        }
        return has_sub1 || refuse("请放入副材料。");
    case 6:
        if (!main.is_equipment()) {
            return refuse("主材料格子请放装备。");
        }
        // Here the sub material must itself be equipment; in modes 4, 5 and 7 any item in cell 2
        // will do.
        return sub1.is_equipment() || refuse("副材料格子请放装备。");
    case 7:
        if (!main.is_equipment() || main.bclass() != "宝石") {
            return refuse("主材料格子请放入符文。");
        }
        return has_sub1 || refuse("请放入副材料。");
    case 8:
        if (!main.is_equipment() || main.bclass() != "武器") {
            return refuse("主材料格子请放入带有天赋的武器。");
        }
        if (!has_sub1) {
            return refuse("请在副材料1格子放入转换石。");
        }
        // Only this mode insists on a filled third cell.
        return m_cells[2].item_id() != 0 || refuse("请在副材料2格子放入黑铁矿石。");
    // The modes not listed above ask for no more than the main item here.
    default:
        return true;
    }
}

void ForgePanel::execute() {
    // The mode is tested first, so before setup the click ends without a hint.
    if (m_mode < 1 || !materials_ready()) {
        return;
    }
    const core::JsonValue answer = core::send_game_request(
        forge_request_text(m_mode, m_cells[0].item_id(), m_cells[1].item_id(), m_cells[2].item_id()));
    // Without an answer the cells, captions and cost stay as they were.
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    const core::JsonValue items = answer.member("item");
    // The cells are refreshed only from a list of records; the message and sound below follow in
    // either case.
    if (items.type() == core::json_array) {
        refresh_from_answer(items);
    }
    core::log_message(answer.member("t").as_text(), core::kHintChannel);
    // 1 plays sound 7 and 2 plays sound 8; other values stay silent.
    const std::int64_t sound = number(answer, "s");
    if (sound == 1) {
        core::play_sound_effect(7);
    } else if (sound == 2) {
        core::play_sound_effect(8);
    }
}

void ForgePanel::refresh_from_answer(const core::JsonValue& items) {
    // The cells may have changed while the request was out: each element is
    // compared with what every cell holds at that moment.
    for (std::int32_t n = 1; n <= items.count(); ++n) {
        const core::JsonValue element = items.element(n);
        const std::int64_t id = number(element, "id");
        for (int j = 1; j <= kCells; ++j) {
            core::ItemCell& cell = m_cells[static_cast<std::size_t>(j - 1)];
            // Normally a record belongs to the cell with the same id. In mode 9 the first cell
            // also takes a record whose met is at least 10, even under a different id.
            const bool matches =
                id == cell.item_id() || (m_mode == 9 && j == 1 && number(element, "met") >= 10);
            if (!matches) {
                continue;
            }
            cell.set_item(element);
            // A count of zero or less means the item is used up: its captions turn blank, and the
            // cost and stat lines are not redrawn for it.
            if (static_cast<std::int32_t>(number(element, "num")) <= 0) {
                set_slot_caption(j, "", "");
                continue;
            }
            if (is_refine(m_mode)) {
                show_refine_stats();
            }
            show_cost();
            // The template is looked up from the returned record's own itemid, so the caption fits
            // even if the item has turned into another kind.
            const MaterialCaption caption =
                material_caption_text(element, core::ItemTemplate::of(number(element, "itemid")).json());
            set_slot_caption(j, caption.name, caption.detail);
        }
    }
}

// ------------------------------------------------------------------ the run's forge

ForgePanel& forge_panel() {
    static ForgePanel panel;
    return panel;
}

namespace {
// The flag lives outside the panel, so reset_forge_panel has to clear it separately. The bag tab
// reads it when switching grids.
int& view_open_flag() {
    static int open = 0;
    return open;
}
} // namespace

int forge_view_open() {
    return view_open_flag();
}

void set_forge_view_open(int open) {
    view_open_flag() = open;
}

void reset_forge_panel() {
    // The panel object itself stays the same, but it goes back to its state before setup, which
    // must run again.
    forge_panel() = ForgePanel();
    set_forge_view_open(0);
}

void bind_forge_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "on_forge_mode_button", [](const platform::Event& event) {
        // One handler serves the mode buttons; the name of the clicked control picks the mode.
        forge_panel().set_mode(forge_mode_of_button(event.source.name()));
    });
    bind_handler(window, "on_forge_clear_button", [] { forge_panel().clear_slots(); });
    bind_handler(window, "on_forge_canvas_right_released",
                 [](const platform::Event& event) { forge_panel().right_click(event.x, event.y); });
    bind_handler(window, "on_forge_canvas_mouse_moved",
                 [](const platform::Event& event) { forge_panel().hover(event.x, event.y); });
    bind_handler(window, "on_forge_run_picture_button", [] {
        const platform::Control button = main_window().control(kRunPictureButton);
        // Other clicks are still handled while the request is out, so the disabled button keeps a
        // second run from starting there.
        button.set_disabled(true);
        forge_panel().execute();
        button.set_disabled(false);
    });
    bind_handler(window, "on_forge_run_button", [] {
        const platform::Window main = main_window();
        const platform::Control button = main.control(kRunButton);
        button.set_disabled(true);
        // The second button runs the first one's handler with an event made to look as if it came
        // from there, so both share one path. Both are disabled during the run, and if no handler
        // is bound nothing is executed.
        if (const platform::Handler run =
                platform::find_handler(core::kMainWindowName, "on_forge_run_picture_button")) {
            platform::Event event;
            event.window = main;
            event.source = main.control(kRunPictureButton);
            run(event);
        }
        button.set_disabled(false);
    });
    bind_handler(window, "open_forge_view", [] {
        // Set before the page is shown, so that the bag tab already counts as being in forge view.
        set_forge_view_open(1);
        core::show_main_tab(core::main_page_bag);
    });
}

} // namespace items
