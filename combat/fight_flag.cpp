#include "combat/fight_flag.h"

#include "combat/fight_replay.h"
#include "core/game_request.h"

namespace combat {

core::JsonValue FightFlag::send(std::string_view request) {
    m_raised = true;
    core::JsonValue answer = core::send_game_request(request);
    if (answer.is_null()) {
        m_raised = false;
    }
    return answer;
}

bool FightFlag::start_replay(const core::JsonValue& answer, int period) {
    const int started = fight_replay().start(answer);
    if (started == 1) {
        set_fight_replay_period(period);
        return true;
    }
    if (started < 0) {
        m_raised = false;
        core::apply_answer_and_log(answer, 7);
    }
    return false;
}

} // namespace combat
