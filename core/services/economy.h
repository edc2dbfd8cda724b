#pragma once
// What the economy subsystem (economy/) offers the rest of the client: the
// red envelope of a chat poll, the altar's animation, board maximum and load.
// economy/ sets these at start.

#include "core/json_value.h"
#include "core/services/service.h"

#include <cstdint>

namespace core {

struct EconomyServices {
    struct RedEnvelopePanel {
        // The "hb" object of a chat poll answer.
        Service<void(const JsonValue& envelope)> show;
    } red_envelope_panel;

    struct AltarPanel {
        Service<void()> animate_boss;
        Service<std::int64_t(std::int64_t value, bool set)> bar_maximum;
        Service<void()> load;
    } altar_panel;
};

EconomyServices& economy_services();

} // namespace core
