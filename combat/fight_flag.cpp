/*
 * Ties the busy flag to the two waits of a fight, the request and the replay. A null answer or a
 * refused start lowers it here.
 */
#include "combat/fight_flag.h"

#include "combat/fight_replay.h"
#include "core/game_request.h"

#include <string>

namespace combat {

core::JsonValue FightFlag::send(std::string_view request) {
    m_raised = true;
    core::JsonValue answer = core::send_game_request(request);
    if (answer.is_null()) {
        m_raised = false;
    }
    return answer;
}

bool FightFlag::start_replay(std::string_view kind, const core::JsonValue& answer, int period) {
    FightReplay& replay = fight_replay();
    replay.set_kind(std::string(kind));
    const int started = replay.start(answer);
    if (started == 1) {
        set_fight_replay_period(period);
        return true;
    }
    // A start of 0 skips this, since finish has already applied the answer.
    if (started < 0) {
        m_raised = false;
        apply_fight_answer(kind, answer);
    }
    return false;
}

} // namespace combat
