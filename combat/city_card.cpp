/*
 * Shows one city with its price, its yield and its present lord on a sprite canvas, with a button
 * to seize it or collect from it. create builds the empty card once. set_city then fills in the
 * fixed definition and set_owner the changing state, which click uses to open the lord's profile.
 * clear hides the card, and set_city is what brings its background and button back.
 */
#include "combat/city_card.h"

#include "combat/list_row.h"
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/package_numbers.h"
#include "core/ranking_row_sprite.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/services/shell.h"
#include "core/ui_picture.h"
#include "platform/text_number.h"
#include "platform/window.h"

namespace combat {
namespace {

using core::dpi_scale;

constexpr int kBackgroundPicture = 237;

// The number is the item's position in the item table, not a separate key to search for.
std::string item_name(const core::JsonValue& number) {
    return core::core_data_tables()
        .item_table.element(static_cast<std::int32_t>(number.as_int64()))
        .member("name")
        .as_text();
}

} // namespace

void CityCard::create(const platform::SpriteCanvas& canvas, int card_index, int x, int y) {
    m_canvas = canvas;
    m_card_index = card_index;
    m_x = x;
    m_y = y;
    // Creates an object and fits it to the display scale in one step, so none of the three
    // pictures can miss the zoom. The places passed in must already be scaled.
    const auto zoomed_object = [&](int left, int top, bool visible, const char* name) {
        const int id = m_canvas.create_object(0, left, top, visible, name);
        core::zoom_to_display(m_canvas, id);
        return id;
    };
    m_background_object = zoomed_object(x, y, true, "背景标志");
    m_canvas.set_picture(m_background_object, core::load_pack_resource(kBackgroundPicture, core::kUiPackage));
    // The city and the avatar start hidden because they have no picture until set_city and
    // set_owner load one.
    m_city_object = zoomed_object(x + dpi_scale(85), y + dpi_scale(8), false, "城池标志");
    m_avatar_object = zoomed_object(x + dpi_scale(8), y + dpi_scale(8), false, "头像标志");

    // The copy comes out as scaled as its template; the card's place is on
    // the canvas, which may not sit at the page's origin.
    const platform::Window main = platform::find_window(core::kMainWindowName);
    m_action_button = platform::copy_control(main.button("按钮111"));
    m_action_button.move(m_canvas.left() + x + dpi_scale(8), m_canvas.top() + y + dpi_scale(77));
    // A first value only: set_city replaces the card index with the city's id.
    m_action_button.set_tag(platform::int64_to_text(card_index));
    m_action_button.set_visible(true);

    // A copy of the shared record, so making it bold here leaves the default font of the rest of
    // the program unchanged.
    core::FontRecord owner_font = core::globals().default_font;
    owner_font.bold = true;
    m_owner_label.create(m_canvas, x + dpi_scale(159), y + dpi_scale(76), "", core::kYellow, std::nullopt,
                         owner_font);
    // With centred alignment the x given to create is the middle of the text, so names of
    // different lengths stay centred on the same spot; the date label works the same way.
    m_owner_label.set_alignment(core::OutlinedLabel::align_centre);
    m_date_label.create(m_canvas, x + dpi_scale(283), y + dpi_scale(76), "", std::nullopt, std::nullopt,
                        list_row_font());
    m_date_label.set_alignment(core::OutlinedLabel::align_centre);
    for (std::size_t i = 0; i < m_text_lines.size(); ++i) {
        // The lines are 20 unscaled pixels apart, at 12, 32 and 52 below the top of the card.
        m_text_lines[i].create(m_canvas, x + dpi_scale(88), y + dpi_scale(12 + 20 * static_cast<int>(i)), "",
                               std::nullopt, std::nullopt, list_row_font());
        m_text_lines[i].set_alignment(core::OutlinedLabel::align_start);
    }
}

void CityCard::set_city(const core::JsonValue& definition) {
    // clear hides the button and the background, so a card that is used again needs both shown
    // here.
    m_action_button.set_visible(true);
    m_canvas.set_object_visible(m_background_object, true);
    // From here on the button stands for the city itself, whichever card shows it.
    m_action_button.set_tag(platform::int64_to_text(definition.member("id").as_int64()));
    m_text_lines[0].set_text("城池：" + definition.member("name").as_text());
    // The second line is the item and amount asked for the city, the third the item and amount it
    // yields an hour.
    m_text_lines[1].set_text("条件：" + item_name(definition.member("type")) + "×" +
                                 definition.member("num").as_text(),
                             core::kGreen);
    m_text_lines[2].set_text("产出：" + item_name(definition.member("profit")) + "×" +
                             definition.member("profitnum").as_text() + "/小时");
    m_canvas.set_picture(
        m_city_object, core::load_pack_resource(definition.member("picture").as_int64(), core::kCityPackage));
    m_canvas.set_object_visible(m_city_object, true);
}

void CityCard::set_owner(const core::JsonValue& state) {
    // Kept as the card's own copy because click reads the lord's "userid" from it later.
    m_state = state.copy();
    m_owner_name = state.member("name").as_text();
    const std::int64_t job = state.member("job").as_int64();
    // A job below 1 means there is no figure to draw. The avatar is hidden so that the former
    // lord's picture does not stay, while name, date and caption are still updated.
    if (job < 1) {
        m_canvas.set_object_visible(m_avatar_object, false);
        m_avatar_picture = 0;
    } else {
        m_avatar_picture = core::avatar_picture_id(job, state.member("sex").as_int64());
        m_canvas.set_picture(m_avatar_object, core::load_pack_resource(m_avatar_picture, core::kUiPackage));
        m_canvas.set_object_visible(m_avatar_object, true);
    }
    m_owner_label.set_text(m_owner_name);
    m_date_label.set_text(state.member("date").as_text());
    // The lord is recognised by name: the player's own city offers its resources, any other one
    // the attack. The caption follows the user data as it is at this call.
    m_action_button.set_caption(m_owner_name == core::user_data().member("name").as_text() ? "领取资源"
                                                                                           : "攻占城池");
}

// The texts are emptied instead of hidden, so set_city and set_owner need only write them again.
void CityCard::clear() {
    m_action_button.set_visible(false);
    for (const int id : {m_background_object, m_city_object, m_avatar_object}) {
        m_canvas.set_object_visible(id, false);
    }
    m_avatar_picture = 0;
    m_owner_label.set_text("");
    m_date_label.set_text("");
    for (core::OutlinedLabel& line : m_text_lines) {
        line.set_text("");
    }
    // The hidden corner of an empty card must not open the lord of the city
    // it showed before.
    m_state = core::JsonValue{};
    m_owner_name.clear();
}

int CityCard::click(int x, int y) const {
    const int size = dpi_scale(70);
    // The hit area is a square of 70 unscaled pixels from the card's corner, edges excluded; a
    // click elsewhere on the card returns 0 and does nothing.
    if (!(m_x < x && x < m_x + size && m_y < y && y < m_y + size)) {
        return 0;
    }
    core::show_player_profile_by_id(m_state.member("userid").as_int64());
    return 1;
}

} // namespace combat
