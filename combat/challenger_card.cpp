/*
 * Draws one player card for the arena or the tower and sends the arena's challenge. create places
 * the sprites and the button copy once; set_player and clear then change their content. The card
 * id decides how a record is read, and the stored record decides whether the button shows, what
 * challenge sends and what total_hp returns. An answered challenge goes on to the arena panel,
 * which starts the replay.
 */
#include "combat/challenger_card.h"

#include "combat/arena_panel.h"
#include "core/display_scale.h"
#include "core/font_style.h"
#include "core/game_request.h"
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

#include <cmath>
#include <string>

namespace combat {
namespace {

using core::dpi_scale;

constexpr int kPlainFrame = 64;
constexpr int kOwnSpotFrame = 63;

bool is_tower_card(int card_id) {
    return card_id >= 100 && card_id < 150;
}

// Where a line starts so that it sits centred under the avatar, unscaled:
// about 3.2 pixels a byte.
int centring_offset(const std::string& text) {
    // The cast drops the fraction towards zero. A text of 6 bytes gives 30 - 19.2 = 10.8, so 10;
    // one of 12 bytes gives 30 - 38.4 = -8.4, so -8, which starts it left of the avatar. Bytes are
    // counted, not characters.
    return static_cast<int>(std::trunc(30 - static_cast<double>(text.size()) * 3.2));
}

platform::FontStyle default_font() {
    return core::font_style_of(core::globals().default_font);
}

} // namespace

// Ranks below 1 also give 64, but set_player returns before asking for them.
int arena_medal_picture(std::int64_t rank) {
    if (rank == 1) {
        return 61;
    }
    if (rank >= 2 && rank <= 4) {
        return 63;
    }
    return rank >= 5 && rank <= 8 ? 62 : 64;
}

void ChallengerCard::create(const platform::SpriteCanvas& canvas, int card_id, int x, int y) {
    m_canvas = canvas;
    m_card_id = card_id;
    m_x = x;
    m_y = y;
    m_name_font = default_font();
    m_name_font.bold = true;

    // Sits 5 unscaled pixels up and left of the avatar so that the frame surrounds it.
    m_frame_object = m_canvas.create_object(0, x - dpi_scale(5), y - dpi_scale(5), true, "frame");
    m_avatar_object = m_canvas.create_object(0, x, y, true, "avatar");
    core::zoom_to_display(m_canvas, m_avatar_object);
    m_name_object = m_canvas.create_object(0, x, y + dpi_scale(70), true, "name");
    m_info_object = m_canvas.create_object(0, x, y + dpi_scale(88), true, "info");

    // Copies come out as scaled as their template (size and font); the
    // card's place is on the canvas, which may not sit at the page's origin.
    const platform::Window main = platform::find_window(core::kMainWindowName);
    if (card_id < 100) {
        m_challenge_button = platform::copy_control(main.button("按钮32"));
        // The shared button handler tells the arena cards apart by this tag, so it has to stay the
        // card id for the card's whole life.
        m_challenge_button.set_tag(platform::int64_to_text(card_id));
    } else if (is_tower_card(card_id) && main.has_control("按钮231")) {
        m_challenge_button = platform::copy_control(main.button("按钮231"));
    }
    // No record is stored yet, so this hides the fresh copy until set_player brings a player.
    show_button();
    // The tower's 275 is where its canvas stands on the page; the arena's
    // copies follow their canvas wherever it stands.
    int left = x + dpi_scale(6) + (card_id > 100 && card_id < 150 ? dpi_scale(275) : m_canvas.left());
    m_challenge_button.move(left, m_canvas.top() + y + dpi_scale(113));

    core::zoom_to_display(m_canvas, m_frame_object);
    show_frame(kPlainFrame);
}

void ChallengerCard::set_visible(bool visible) {
    // Remembered because set_player and clear also call show_button; without it, refilling a
    // hidden card would bring its button back.
    m_visible = visible;
    for (const int id : {m_name_object, m_info_object, m_avatar_object, m_frame_object}) {
        m_canvas.set_object_visible(id, visible);
    }
    show_button();
}

void ChallengerCard::clear() {
    m_canvas.set_text(m_name_object, "", m_name_font, core::kYellow);
    m_canvas.set_text(m_info_object, "", default_font(), core::kGreen);
    // An arena card's tag names the card for its button's handler.
    if (m_card_id >= 100) {
        m_challenge_button.set_tag("0");
    }
    // Has to be emptied before show_button below, which reads the record to decide whether the
    // button stays.
    m_record = core::JsonValue{};
    m_player_id = 0;
    m_challenge_button.set_caption("挑战");
    show_button();
    m_canvas.set_picture(m_avatar_object, {});
    m_avatar_picture = 0;
    show_frame(kPlainFrame);
}

void ChallengerCard::set_player(const core::JsonValue& record) {
    // The card keeps its own copy, since challenge, total_hp and the button read the record long
    // after this call.
    m_record = record.copy();
    show_button();
    if (is_tower_card(m_card_id)) {
        // The two kinds of record differ: in the tower "userid" is the player and "id" the entry
        // that the button's tag names, while in the arena "id" is the player.
        m_player_id = record.member("userid").as_int64();
        show_avatar_and_name();
        const std::int64_t area = record.member("area").as_int64();
        show_info(area == 2 ? std::string("服务器：永久")
                            : "服务器：s" + platform::int64_to_text(core::display_server_number(area)));
        m_challenge_button.set_tag(platform::int64_to_text(record.member("id").as_int64()));
        // The name alone is not enough, as the same name may exist in another area; both must
        // match before the button offers the reward.
        const bool own_spot = record.member("name").as_text() == core::user_data().member("name").as_text() &&
                              area == platform::text_to_int64(core::globals().area_number);
        if (own_spot) {
            m_challenge_button.set_caption("◇领取◇");
            show_frame(kOwnSpotFrame);
        } else {
            m_challenge_button.set_caption("挑战");
        }
        return;
    }
    if (m_card_id >= 100) {
        return;
    }
    m_player_id = record.member("id").as_int64();
    const std::int64_t rank = record.member("ranking").as_int64();
    // A record without a valid rank stops here, before avatar, medal and texts are touched.
    if (rank < 1) {
        return;
    }
    show_avatar_and_name();
    show_frame(arena_medal_picture(rank));
    show_info("排名：" + platform::int64_to_text(rank));
}

bool ChallengerCard::holds_player() const {
    return m_record.member("id").as_int64() >= 1;
}

void ChallengerCard::challenge(FightFlag& flag) const {
    if (!holds_player()) {
        return;
    }
    // The request's "id" carries the rank and "user" the player: challenging player 1207 at rank 3
    // sends id 3 and user 1207.
    const core::JsonValue answer = flag.send(core::GameRequest("pk", "pk")
                                                 .field("id", m_record.member("ranking").as_int64())
                                                 .field("user", m_record.member("id").as_int64())
                                                 .text());
    // Without an answer no replay starts. The record goes along so that the panel knows the
    // opponent.
    if (!answer.is_null()) {
        arena_panel().start_fight(answer, m_record);
    }
}

std::int64_t ChallengerCard::total_hp() const {
    return m_record.member("zhp").as_int64();
}

int ChallengerCard::click(int x, int y) const {
    const int size = dpi_scale(70);
    // The edges don't count: at scale 1 a card at x 100 takes clicks from 101 to 169.
    if (!(m_x < x && x < m_x + size && m_y < y && y < m_y + size)) {
        return 0;
    }
    // The tag test also shuts out a cleared tower card, whose tag is "0". The click still counts
    // as a hit and returns 1 when no profile opens.
    if (m_canvas.object_visible(m_avatar_object) && platform::text_to_int64(m_challenge_button.tag()) > 0 &&
        m_player_id > 0) {
        core::show_player_profile_by_id(m_player_id);
    }
    return 1;
}

void ChallengerCard::show_avatar_and_name() {
    m_avatar_picture =
        core::avatar_picture_id(m_record.member("job").as_int64(), m_record.member("sex").as_int64());
    m_canvas.set_picture(m_avatar_object, core::load_pack_resource(m_avatar_picture, core::kUiPackage));
    const std::string name = m_record.member("name").as_text();
    const int offset = centring_offset(name);
    // The place depends on the length of the name, so the object is moved again for each player.
    m_canvas.move_object(m_name_object, m_x + dpi_scale(offset), m_y + dpi_scale(70));
    m_canvas.set_text(m_name_object, name, m_name_font, core::kYellow);
}

void ChallengerCard::show_info(const std::string& text) const {
    const int offset = centring_offset(text);
    m_canvas.move_object(m_info_object, m_x + dpi_scale(offset), m_y + dpi_scale(88));
    m_canvas.set_text(m_info_object, text, default_font(), core::kGreen);
}

void ChallengerCard::show_button() const {
    // The one place that decides this, so whoever changes m_visible or m_record must call it
    // afterwards.
    m_challenge_button.set_visible(m_visible && holds_player());
}

void ChallengerCard::show_frame(int picture) {
    m_frame_picture = picture;
    m_canvas.set_picture(m_frame_object, core::load_pack_resource(picture, core::kUiPackage));
}

} // namespace combat
