#pragma once
// A panel's busy flag, what its `is_fighting` answers, along the road of a
// fight: raised before the fight request leaves and kept while the answer
// replays. The request waits with events processed, so a flag raised only
// once the replay started would let a second fight pass `is_fight_running`
// meanwhile, and one of the two replays could never run.

#include "core/json_value.h"

#include <string_view>

namespace combat {

class FightFlag {
public:
    bool raised() const { return m_raised; }
    void raise() { m_raised = true; }
    void lower() { m_raised = false; }
    // Raises the flag and sends the fight request. Without an answer (a
    // failed exchange, an answer the server refused) the flag is lowered
    // again and the null answer given back.
    core::JsonValue send(std::string_view request);
    // Starts the replay the panel has readied for `answer`, a fight of
    // `kind`, at `period` milliseconds a line. True while it replays. False
    // when it ended at once (the panel's `on_fight_end` has run and set the
    // flag) or when another fight replays: the flag is then lowered, and the
    // answer's sections and text are applied without a replay as its end
    // would apply them, so nothing the server counted is lost.
    bool start_replay(std::string_view kind, const core::JsonValue& answer, int period);

private:
    bool m_raised = false;
};

} // namespace combat
