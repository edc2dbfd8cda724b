#pragma once
// The legend tower (main page 8): five floors and a top whose places players
// hold. A floor shows up to 15 holders as challenger cards; a holder is
// challenged with the card's button and the fight replayed by the shared
// fight replay (no scene, no bars); the own place claims the daily reward.
// The top shows a single card, the reward board of 55 cells and the help.

#include "combat/challenger_card.h"
#include "combat/fight_flag.h"
#include "combat/fight_replay.h"
#include "core/board_cache.h"
#include "core/item_cell.h"

#include <array>
#include <cstdint>

namespace combat {

inline constexpr int kTowerCards = 15;
inline constexpr int kTowerRewardCells = 55;
inline constexpr int kTowerTop = 6;

class LegendTowerPanel {
public:
    void setup();
    // The first opening in a run loads the user state, the help and the
    // player's floor; every opening shows the page.
    void open();
    void load_top_list();
    int cells_mouse_move(int x, int y);
    void load_floor(int floor);
    void load_user_state();
    void show_challenge_count(std::int64_t count) const;
    // The button of a card: "◇领取◇" claims, "挑战" challenges the card's
    // holder; a card without a holder does nothing.
    void card_button(const platform::Control& button);
    void challenge(const ChallengerCard& card);
    bool is_fighting() const { return m_fight.raised(); }
    void on_fight_end(const FightResult& result);
    void claim_daily_reward() const;
    void cards_click(int x, int y) const;

    int floor() const { return m_floor; }
    const std::array<ChallengerCard, kTowerCards>& cards() const { return m_cards; }
    const std::array<core::ItemCell, kTowerRewardCells>& reward_cells() const { return m_reward_cells; }
    const core::BoardCache& board() const { return m_board; }

private:
    std::array<ChallengerCard, kTowerCards> m_cards;
    int m_floor = 1;
    core::BoardCache m_board;
    FightFlag m_fight;
    std::array<core::ItemCell, kTowerRewardCells> m_reward_cells;
};

LegendTowerPanel& legend_tower_panel();
// `tower_opened`: true once the page has been opened in this run.
bool tower_opened();
// A fresh panel, not yet opened.
void reset_legend_tower_panel();

// The main window's handlers of the tower page and its entry button.
void bind_legend_tower_handlers();

} // namespace combat
