/*
 * Sends the kept stamp with the board's number and lets the answer renew stamp and list
 * separately, so either can change alone.
 */
#include "core/board_cache.h"

#include "core/game_request.h"

namespace core {

BoardType leaderboard_board(int leaderboard) {
    // Number 6 is already the illusion realm's top list, so leaderboard 6 goes to 13; 1 to 5 keep
    // their number.
    return leaderboard == 6 ? BoardType::title_ranking : static_cast<BoardType>(leaderboard);
}

bool keep_board_answer(BoardCache& cache, const JsonValue& answer, std::string_view list_member) {
    const JsonValue time = answer.member("time");
    if (!time.is_null()) {
        cache.stamp = time.as_text();
    }
    const JsonValue list = answer.member(list_member);
    if (list.is_null()) {
        return false;
    }
    cache.list = list.copy();
    return true;
}

bool load_board(BoardCache& cache, BoardType board) {
    // The stamp goes back as the server wrote it.
    const std::string body =
        "m=phb&a=phb&time=" + cache.stamp + "&type=" + std::to_string(static_cast<int>(board));
    const JsonValue answer = send_game_request(body);
    if (board == BoardType::illusion_realm_top) {
        apply_answer_sections(answer);
    }
    return keep_board_answer(cache, answer);
}

} // namespace core
