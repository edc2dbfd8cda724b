#pragma once
// Holds stand-in answers until the test opens the gate. A test that must see
// something run while the client waits (a timer's tick, a second click)
// opens the gate from that very thing: the answer leaves only after it ran,
// however slow the machine, and a client that runs nothing while it waits
// never gets its answer and fails.
//
//   AnswerGate gate;
//   server.on_action("shop", "buy", gate.hold(R"({"b":1})"));
//   QTimer::singleShot(0, [&] { clicked_meanwhile(); gate.open(); });

#include "tests/support/stand_in_server.h"

#include <chrono>
#include <memory>

namespace test_support {

class AnswerGate {
public:
    AnswerGate();

    // Lets every held answer go, and the later ones at once.
    void open();
    bool is_open() const;

    // Answers `reply` once the gate is open. After `limit` it answers all
    // the same, so that a test whose client never opened it ends (the
    // client has given up on the request by then).
    Responder hold(Reply reply, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace test_support
