/*
 * Pages through server-held cards and sends the purchase of one of them. load_page asks for a
 * category and page, keeps both numbers once a list comes back, and hands the list elements to the
 * cards, which draw them and hold a copy for a later activation. An activation that got an answer
 * loads the same page again, so the new state of a card is taken from the server and not worked
 * out here. create_cards has to run before a page is loaded, because filling and clearing draw
 * through the canvas and sprite numbers stored there. One shared panel serves the handlers and
 * open_atlas.
 */
#include "character/atlas_panel.h"

#include "core/control_copy.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip_text.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/services/character.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace character {
namespace {

using core::dpi_scale;

constexpr int kAtlasPage = 28;
constexpr int kFramePicture = 259;
constexpr int kCoverPicture = 257;

// The category buttons, category 1 first.
constexpr std::array<const char*, AtlasPanel::kCategories> kCategoryButtons = {
    "按钮190", "按钮201", "按钮202", "按钮203", "按钮204", "按钮205", "按钮206",
    "按钮207", "按钮208", "按钮209", "按钮210", "按钮211", "按钮214"};

// While this is false, each opening that passes the level gate asks for the names again and
// reloads the first button's category.
bool g_categories_loaded = false;

// A tag or caption as a number, truncated toward zero.
int tag_number(const platform::Control& source) {
    // The test is written as a negated range so that a NaN fails it too; casting a NaN or a number
    // too large for int would be undefined. "3.9" gives 3, and anything at or beyond a thousand
    // million gives 0.
    const double value = platform::text_to_double(source.tag());
    if (!(value > -1e9 && value < 1e9)) {
        return 0;
    }
    return static_cast<int>(value);
}

// Multiplied as doubles, so two large server numbers cannot overflow a 64-bit integer; beyond 2^53
// the last digits are no longer exact. 120 with multiplier 3 gives 360.
std::string product(std::int64_t value, std::int64_t multiplier) {
    return platform::double_to_text(static_cast<double>(value) * static_cast<double>(multiplier));
}

// The card picture, or nothing for a number the package does not hold: the
// number comes from the server, and a missing entry would end the program.
std::string card_picture(std::int64_t picture) {
    if (!core::pack_has_entry(picture, core::kAtlasPackage)) {
        return {};
    }
    return core::load_pack_resource(picture, core::kAtlasPackage);
}

int create_card_sprite(const platform::SpriteCanvas& canvas, int x, int y, int layer) {
    const int id = canvas.create_object(0, x, y, false);
    core::zoom_to_display(canvas, id);
    canvas.set_layer(id, layer);
    return id;
}

// A category or paging button: disabled while its page loads.
void with_button_disabled(const platform::Control& button, int category, int delta) {
    // load_page returns after the answer has come or the request was refused by its checks, and
    // reports neither, so the button is enabled again in both cases.
    button.set_disabled(true);
    atlas_panel().load_page(category, delta, 0);
    button.set_disabled(false);
}

} // namespace

AtlasPanel& atlas_panel() {
    static AtlasPanel panel;
    return panel;
}

bool atlas_categories_loaded() {
    return g_categories_loaded;
}

// Assigns into the existing object, so references from atlas_panel() stay valid. The cards lose
// their canvas and sprite numbers, which means create_cards must run again before the next page
// load.
void reset_atlas() {
    atlas_panel() = AtlasPanel{};
    g_categories_loaded = false;
}

void AtlasCard::create(const platform::SpriteCanvas& canvas, int number, int x, int y) {
    m_number = number;
    m_x = x;
    m_y = y;
    m_canvas = canvas;

    // The three sprites share one point and are told apart by layer: frame -99, picture 0, cover
    // 98. Frame and cover get their pictures once here, while the picture sprite waits for fill.
    m_frame_sprite = create_card_sprite(canvas, x, y, -99);
    canvas.set_picture(m_frame_sprite, core::load_pack_resource(kFramePicture, core::kUiPackage));
    m_cover_sprite = create_card_sprite(canvas, x, y, 98);
    canvas.set_picture(m_cover_sprite, core::load_pack_resource(kCoverPicture, core::kUiPackage));
    m_picture_sprite = create_card_sprite(canvas, x, y, 0);

    // The copies keep the size and font the window's scaling gave their
    // templates; only the offsets are scaled here.
    m_action_button = platform::Button(core::place_template_copy(core::main_window_control("按钮215"),
                                                                 x + dpi_scale(196), y + dpi_scale(180)));
    // The tag is how a click finds its card: the handler reads it back with tag_number and passes
    // it to activate_card.
    m_action_button.set_tag(std::to_string(number));
    m_action_button.set_visible(false);
    m_points_label = platform::Label(core::place_template_copy(core::main_window_control("标签_图谱积分"),
                                                               x + dpi_scale(113), y + dpi_scale(180)));
    m_points_label.set_visible(false);

    const auto make = [&](core::OutlinedLabel& caption, int dx, int dy, std::uint32_t colour) {
        caption.create(canvas, x + dpi_scale(dx), y + dpi_scale(dy), {}, colour, 0u,
                       core::globals().default_font);
        caption.set_alignment(core::OutlinedLabel::align_centre);
    };
    make(m_name_caption, 59, 145, core::kYellow);
    make(m_level_caption, 59, 10, core::kDimGrey);
    make(m_title_caption, 25, 10, core::kGreen);
    for (int i = 1; i <= 3; ++i) {
        make(m_attribute_captions[static_cast<std::size_t>(i - 1)], 59, 140 - 17 * i, core::kGreen);
    }
}

// Draws one server entry. m_entry and m_multiplier have to be set before attribute_text is called
// further down, since it reads both and takes no arguments. Cards are reused from page to page, so
// both branches set the button's caption and disabled state, the tint and m_activated anew.
void AtlasCard::fill(const core::JsonValue& entry) {
    m_entry = entry.copy();
    m_canvas.set_object_visible(m_frame_sprite, true);
    m_points_label.set_caption(platform::int64_to_text(entry.member("jf").as_int64()));
    m_points_label.set_visible(true);
    m_action_button.set_visible(true);
    const std::string picture = card_picture(entry.member("picture").as_int64());
    // A level of 0 counts as 1, otherwise the products would all show 0: hp 50 shows as 50 at slvl
    // 0 or 1, and as 150 at slvl 3.
    m_multiplier = std::max<std::int64_t>(entry.member("slvl").as_int64(), 1);

    std::uint32_t name_colour = core::kDimGrey;
    std::uint32_t level_colour = core::kDimGrey;
    std::uint32_t line_colour = core::kDimGrey;
    // A positive tpid marks an activated card, drawn in colour and without tint; other cards get
    // grey captions and a black tint of 75.
    if (entry.member("tpid").as_int64() > 0) {
        m_activated = true;
        name_colour = core::kYellow;
        level_colour = core::kWhite;
        line_colour = core::kGreen;
        m_canvas.set_tint(m_picture_sprite, 0, 0);
        // An activated card with an item list can be strengthened. Without one the button only
        // reads "查看" and stays disabled.
        const bool strengthen = !entry.member("item").as_text().empty();
        m_action_button.set_caption(strengthen ? "强化" : "查看");
        m_action_button.set_disabled(!strengthen);
    } else {
        m_action_button.set_caption("激活");
        m_action_button.set_disabled(false);
        m_activated = false;
        m_canvas.set_tint(m_picture_sprite, 0x000000, 75);
    }
    m_canvas.set_object_visible(m_cover_sprite, true);

    m_name_caption.set_text(entry.member("name").as_text(), name_colour);
    m_level_caption.set_text(core::record_level_text(entry), level_colour);
    m_title_caption.set_text(entry.member("title").as_text(), name_colour);

    m_canvas.set_picture(m_picture_sprite, picture);
    m_canvas.set_object_visible(m_picture_sprite, true);

    const std::vector<std::string> lines = attribute_text();
    // The card has room for the first three lines; later ones are returned by attribute_text but
    // not drawn. Captions without a line are emptied so that nothing of the previous entry stays.
    for (std::size_t i = 0; i < m_attribute_captions.size(); ++i) {
        if (i < lines.size()) {
            m_attribute_captions[i].set_text(lines[i], line_colour);
        } else {
            m_attribute_captions[i].set_text({});
        }
    }
}

// hp, mp and the five ranges are multiplied by m_multiplier; talents and speed are shown as the
// server sent them. Values of 0 or less give no line, so the result may be empty.
std::vector<std::string> AtlasCard::attribute_text() const {
    const auto value = [this](std::string_view key) { return m_entry.member(key).as_int64(); };
    const std::int64_t m = m_multiplier;
    std::vector<std::string> lines;
    if (value("hp") > 0) {
        lines.push_back("气血：+" + product(value("hp"), m));
    }
    if (value("mp") > 0) {
        lines.push_back("法力：+" + product(value("mp"), m));
    }
    struct Range {
        const char* low;
        const char* high;
        const char* label;
    };
    constexpr Range ranges[] = {{"a1", "a2", "攻击："},
                                {"b1", "b2", "魔法："},
                                {"c1", "c2", "道术："},
                                {"d1", "d2", "防御："},
                                {"e1", "e2", "魔防："}};
    for (const Range& range : ranges) {
        // One positive end is enough for a line: a1 0 and a2 5 with multiplier 2 give "攻击：0-10".
        if (value(range.low) > 0 || value(range.high) > 0) {
            lines.push_back(std::string(range.label) + product(value(range.low), m) + "-" +
                            product(value(range.high), m));
        }
    }
    constexpr std::pair<const char*, const char*> talents[] = {
        {"thp", "气血天赋：+"}, {"tmp", "法力天赋：+"}, {"ta2", "攻击天赋：+"}, {"tb2", "魔法天赋：+"},
        {"tc2", "道术天赋：+"}, {"td2", "防御天赋：+"}, {"te2", "魔防天赋：+"}};
    for (const auto& [key, label] : talents) {
        if (value(key) > 0) {
            // Talents come in tenths of a percent: 25 shows as 2.5%.
            lines.push_back(label + platform::double_to_text(static_cast<double>(value(key)) / 10) + "%");
        }
    }
    if (value("speed") > 0) {
        lines.push_back("速度：+" + platform::int64_to_text(value("speed")));
    }
    return lines;
}

// m_entry is left alone, so the hidden button is what keeps a cleared card from being activated by
// a click.
void AtlasCard::clear() {
    m_action_button.set_visible(false);
    m_points_label.set_visible(false);
    m_name_caption.set_text({});
    m_level_caption.set_text({});
    m_title_caption.set_text({});
    m_canvas.set_object_visible(m_frame_sprite, false);
    m_canvas.set_object_visible(m_cover_sprite, false);
    m_canvas.set_object_visible(m_picture_sprite, false);
    m_activated = false;
    for (core::OutlinedLabel& caption : m_attribute_captions) {
        caption.set_text({});
    }
}

// Works on the entry kept by fill. True means that an answer came, not that the server agreed; the
// caller's reload then shows whichever state holds.
bool AtlasCard::activate() {
    std::string items;
    const std::string list = m_entry.member("item").as_text();
    if (!list.empty()) {
        items = core::item_list_text(list, 1);
        // Puts the items on one line: "A<br>B" becomes "A<白>、B". With an empty item list the
        // question names the points alone.
        for (std::size_t at = items.find("<br>"); at != std::string::npos; at = items.find("<br>", at)) {
            items.replace(at, 4, "<白>、");
            // Steps past the inserted text, counted in bytes like the string's positions, so the
            // search goes on behind it.
            at += std::string_view("<白>、").size();
        }
    }
    const std::string question = "需要消耗" + items + "图谱积分×" +
                                 platform::int64_to_text(m_entry.member("jf").as_int64()) + " 确定要操作么？";
    if (!core::show_message_dialog(question, core::message_confirmation)) {
        return false;
    }
    // Disabled while the request runs, so a second click cannot send the purchase twice. It is
    // enabled again before the null check, which lets the player retry after a failure.
    m_action_button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("back", "buy").field("id", m_entry.member("id").as_int64()).text());
    m_action_button.set_disabled(false);
    if (answer.is_null()) {
        return false;
    }
    core::apply_answer_and_log(answer, core::kInfoChannel);
    return true;
}

void AtlasPanel::create_cards() {
    const platform::SpriteCanvas canvas(core::main_window_control("动画框_图谱"));
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 5; ++c) {
            // Numbers run along the rows: row 2, column 3 is card 8, at (255, 215) before scaling.
            const int n = 5 * (r - 1) + c;
            m_cards[static_cast<std::size_t>(n - 1)].create(canvas, n, dpi_scale(125 * c - 120),
                                                            dpi_scale(210 * r - 205));
        }
    }
}

bool AtlasPanel::load_categories() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("back", "tupuname").text());
    const core::JsonValue names = answer.member("data");
    // Names beyond the 13 buttons are ignored, and buttons without a name keep the caption they
    // had.
    const int count = std::min(names.count(), kCategories);
    for (int k = 1; k <= count; ++k) {
        const platform::Button button(
            core::main_window_control(kCategoryButtons[static_cast<std::size_t>(k - 1)]));
        button.set_caption(names.element(k).as_text());
    }
    return !answer.is_null();
}

// The wanted numbers stay local until a list has come, so a failed turn does not move the page. A
// nonzero reload skips the checks and asks for the stored category and page, whatever the other
// arguments are.
void AtlasPanel::load_page(int category, int delta, int reload) {
    int wanted_category = m_category;
    int wanted_page = m_page;
    if (reload == 0) {
        if (category == -1) {
            return;
        }
        wanted_category = category != 0 ? category : std::max(m_category, 1);
        // On page 3 a delta of -1 asks for page 2; a delta of 0, as the category buttons pass,
        // starts at page 1.
        wanted_page = delta == 0 ? 1 : m_page + delta;
        if (wanted_page < 1) {
            return;
        }
        // A page count of 0 means that none is known yet, so the upper limit is not applied.
        if (m_page_count > 0 && wanted_page > m_page_count) {
            return;
        }
    }
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("back", "tupu").field("type", wanted_category).field("page", wanted_page).text());
    const core::JsonValue list = answer.member("tupu");
    if (list.is_null()) {
        for (AtlasCard& card : m_cards) {
            card.clear();
        }
        return;
    }
    // Held only once a page came: paging goes on from the page on show.
    m_category = wanted_category;
    m_page = wanted_page;
    if (answer.has_member("num")) {
        const std::int64_t num = answer.member("num").as_int64();
        // Ten entries a page, rounded up: 23 entries make 3 pages, 20 make 2. An answer without
        // "num" keeps the earlier count.
        m_page_count = core::clamp_to_int(std::max<std::int64_t>(num / 10 + (num % 10 != 0 ? 1 : 0), 0));
    }
    for (int k = 1; k <= kCards; ++k) {
        AtlasCard& card = m_cards[static_cast<std::size_t>(k - 1)];
        // List elements count from 1, like the cards. On a short last page the remaining cards are
        // cleared.
        if (k <= list.count()) {
            card.fill(list.element(k));
        } else {
            card.clear();
        }
    }
    platform::Label(core::main_window_control("标签_行会页数13"))
        .set_caption(std::to_string(m_page) + "/" + std::to_string(m_page_count));
}

void AtlasPanel::activate_card(int n) {
    // tag_number gives 0 for a tag out of range, which ends here; the array access below does no
    // check of its own.
    if (n < 1 || n > kCards) {
        return;
    }
    if (m_cards[static_cast<std::size_t>(n - 1)].activate()) {
        load_page(0, 0, 1);
    }
}

void open_atlas() {
    const core::JsonValue user = core::user_data();
    // The level counts only while met is 0; with any other met the atlas opens at every level.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 10) {
        core::log_message("10级后才允许查看图谱。", core::kHintChannel);
        return;
    }
    if (!g_categories_loaded) {
        // Marked only when the names came: a failure would leave the
        // placeholder captions for the whole run.
        g_categories_loaded = atlas_panel().load_categories();
        const platform::Control first = core::main_window_control(kCategoryButtons[0]);
        // Loads the category in the first button's tag, even when the names did not come.
        with_button_disabled(first, tag_number(first), 0);
    }
    core::show_main_tab(kAtlasPage);
}

void bind_atlas_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_atlas", open_atlas);
    bind_handler(window, "show_atlas_category", [](const platform::Event& event) {
        with_button_disabled(event.source, tag_number(event.source), 0);
    });
    // Category 0 keeps the current category, so the paging buttons need no category tag.
    bind_handler(window, "show_previous_atlas_page",
                 [](const platform::Event& event) { with_button_disabled(event.source, 0, -1); });
    bind_handler(window, "show_next_atlas_page",
                 [](const platform::Event& event) { with_button_disabled(event.source, 0, 1); });
    bind_handler(window, "activate_atlas_card",
                 [](const platform::Event& event) { atlas_panel().activate_card(tag_number(event.source)); });
}

} // namespace character
