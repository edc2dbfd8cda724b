#pragma once
// Server-wide red envelopes: the send panel behind the top bar's "发红包",
// and the pop-up that shows an envelope a chat poll brought, with its grab
// button. The server divides the envelope; the panel keeps its state in
// the controls.

#include "core/json_value.h"

namespace economy {

class RedEnvelopePanel {
public:
    void setup() const;
    void send() const;
    // The poll's "hb": its texts and id are written even when popping up
    // is switched off.
    void show(const core::JsonValue& envelope) const;
    void grab() const;
};

RedEnvelopePanel& red_envelope_panel();
void bind_red_envelope_handlers();

} // namespace economy
