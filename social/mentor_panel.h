#pragma once
// Master and apprentice, page 23 of the main window: a player without a
// relation binds one by name; with one, the page shows both records, the
// binding date and the master's activity today, claims the day's experience
// and dissolves the relation. Beside it the board of the top masters
// (board 15) and the page's help text. The server decides everything.

#include "core/board_cache.h"
#include "core/ranking_row_sprite.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace social {

// "终身…" for member tiers 1 to 3 held for life, else the plain player's text.
std::string membership_tier_text(std::int64_t vip, std::string_view vipdate);

class MentorPanel {
public:
    static constexpr int kRows = 10;

    void setup();
    // Help text (once a run), board and relation.
    void load();
    void show_activity();
    void bind();
    void claim_daily_exp();
    void dissolve();
    void load_board();
    std::int64_t board_maximum(std::int64_t value, bool set);
    void click_rows(int x, int y);

    std::int64_t activity() const { return m_activity; }
    bool help_loaded() const { return m_help_loaded; }
    const core::RankingRowSprite& row(int n) const { return m_rows.at(static_cast<std::size_t>(n - 1)); }
    const core::BoardCache& board_cache() const { return m_board_cache; }

private:
    std::array<core::RankingRowSprite, kRows> m_rows;
    std::int64_t m_activity = 0;
    core::BoardCache m_board_cache;
    std::int64_t m_board_maximum = 0;
    bool m_help_loaded = false;
};

MentorPanel& mentor_panel();
void reset_mentor_panel();
void bind_mentor_handlers();

} // namespace social
