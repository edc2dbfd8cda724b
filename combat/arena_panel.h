#pragma once
// The arena (main page 7): a ladder of players. The top 8 ("pktop") and 8
// opponents the server picks ("pkplayer") show as challenger cards; a
// challenge is fought by the server and replayed by the shared fight
// replay, after which the ladder loads again. The page also claims the
// arena's daily reward and shows its help text.

#include "combat/challenger_card.h"
#include "combat/fight_flag.h"
#include "combat/fight_replay.h"
#include "core/json_value.h"

#include <array>

namespace combat {

inline constexpr int kArenaCards = 8;

class ArenaPanel {
public:
    void setup();
    // The first opening in a run loads the ladder and the help text; later
    // ones do nothing.
    void open();
    void load();
    // The tag of a card's button: 1 to 8 a top card, 11 to 18 an opponent.
    void card_button(std::int64_t tag);
    void claim_daily_reward();
    void start_fight(const core::JsonValue& answer, const core::JsonValue& record);
    void on_fight_end(const FightResult& result);
    bool is_fighting() const { return m_fight.raised(); }
    void cards_click(int x, int y);

    const std::array<ChallengerCard, kArenaCards>& top_cards() const { return m_top_cards; }
    const std::array<ChallengerCard, kArenaCards>& opponent_cards() const { return m_opponent_cards; }

private:
    std::array<ChallengerCard, kArenaCards> m_top_cards;
    std::array<ChallengerCard, kArenaCards> m_opponent_cards;
    FightFlag m_fight;
};

ArenaPanel& arena_panel();
// `arena_opened`: true once the page has been opened in this run.
bool arena_opened();
// A fresh panel, not yet opened.
void reset_arena_panel();

// The main window's handlers of the arena page and its menu button.
void bind_arena_handlers();

} // namespace combat
