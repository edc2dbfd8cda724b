#pragma once
// The boards the server keeps (leaderboards, top lists, reward boards, the
// guild and master lists): a panel keeps the last copy it received with the
// server's stamp of it, sends the stamp back on the next load, and draws
// from what it keeps. One load routine for every owner.

#include "core/json_value.h"

#include <string>
#include <string_view>

namespace core {

// One owner's copy of one board; lives as long as the owner and is written
// only by that owner's load.
struct BoardCache {
    // The server's "time" of the last answer that carried one; empty at first.
    std::string stamp;
    // The last "phb" received, as a whole; null at first.
    JsonValue list;
};

// The board numbers sent as "&type=", named after their owners. 9 is not a
// board.
enum class BoardType : int {
    level_ranking = 1,
    attack_ranking = 2,
    magic_ranking = 3,
    taoist_ranking = 4,
    gold_ranking = 5,
    illusion_realm_top = 6,
    illusion_realm_reward = 7,
    guild_list = 8,
    escort_reward = 10,
    boss_home_reward = 11,
    siege_guild_ranking = 12,
    title_ranking = 13,
    world_boss_reward = 14,
    masters = 15,
    treasure_hunt_reward = 16,
    altar_reward = 17,
    altar_top = 18,
    secret_realm_reward = 19,
    secret_realm_top = 20,
    legend_tower_reward = 21,
    nobility = 22,
};

// The board of leaderboard 1 to 6 (the sixth is board 13).
BoardType leaderboard_board(int leaderboard);

// Keeps what an answer brings for the pair: its "time" as the stamp and its
// `list_member` as the list, each only when present and not null. True when
// the list arrived. The world boss ("phb") and city ("city") loads keep
// their stamps by this rule too.
bool keep_board_answer(BoardCache& cache, const JsonValue& answer, std::string_view list_member = "phb");

// Loads one board into the owner's pair: "m=phb&a=phb&time=" + stamp +
// "&type=" + board. The sections of the answer are applied first for the
// illusion realm's top list only; no "t" is logged. A failed request leaves
// the pair as it was. True when "phb" arrived; the owner then draws from
// its kept list.
bool load_board(BoardCache& cache, BoardType board);

} // namespace core
