#pragma once
// A player card of the legend tower and the arena: the player's avatar in a
// frame (the arena's rank medal), the name in yellow and a server or rank
// line in green on a sprite canvas of the main window, and a run-time copy
// of a template button under it that challenges the player (or claims the
// tower's daily reward at the player's own spot). Built once by its panel's
// setup, refilled from answers afterwards.

#include "combat/fight_flag.h"
#include "core/json_value.h"
#include "platform/controls.h"
#include "platform/font_style.h"
#include "platform/sprite_canvas.h"

#include <cstdint>

namespace combat {

class ChallengerCard {
public:
    // Card ids 1 to 8 are the arena's top cards, 11 to 18 its opponents,
    // 101 to 115 the tower's. (x, y) comes scaled.
    void create(const platform::SpriteCanvas& canvas, int card_id, int x, int y);
    // The button shows only on a visible card that holds a player.
    void set_visible(bool visible);
    // Empty texts, no avatar, the plain frame, no player and no button. An
    // arena card keeps the tag that names the card; a tower card's button
    // forgets its entry.
    void clear();
    void set_player(const core::JsonValue& record);
    // True when the card holds a player to challenge: a record whose "id"
    // (the role or the tower entry the challenge names) is 1 or more.
    bool holds_player() const;
    // Sends the arena challenge of the shown player under the arena's busy
    // flag; a card without a player sends nothing.
    void challenge(FightFlag& flag) const;
    std::int64_t total_hp() const;
    // 1 when (x, y) lies on the avatar (the profile opens when the card
    // shows a player), else 0.
    int click(int x, int y) const;

    int card_id() const { return m_card_id; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int avatar_object() const { return m_avatar_object; }
    int name_object() const { return m_name_object; }
    int info_object() const { return m_info_object; }
    int frame_object() const { return m_frame_object; }
    const platform::Button& challenge_button() const { return m_challenge_button; }
    const core::JsonValue& record() const { return m_record; }
    std::int64_t player_id() const { return m_player_id; }
    // The ui picture the frame shows (64, 63 or a medal).
    int frame_picture() const { return m_frame_picture; }
    // The ui picture the avatar shows, 0 for none.
    int avatar_picture() const { return m_avatar_picture; }

private:
    void show_avatar_and_name();
    // The second line, centred like the name, 18 pixels lower.
    void show_info(const std::string& text) const;
    void show_frame(int picture);
    void show_button() const;

    int m_x = 0;
    int m_y = 0;
    int m_card_id = 0;
    platform::SpriteCanvas m_canvas;
    int m_avatar_object = 0;
    int m_name_object = 0;
    int m_info_object = 0;
    int m_frame_object = 0;
    platform::FontStyle m_name_font;
    platform::Button m_challenge_button;
    core::JsonValue m_record;
    std::int64_t m_player_id = 0;
    int m_frame_picture = 0;
    int m_avatar_picture = 0;
    bool m_visible = true;
};

// The ui picture of an arena rank: 61 for 1, 63 for 2 to 4, 62 for 5 to 8,
// 64 beyond.
int arena_medal_picture(std::int64_t rank);

} // namespace combat
