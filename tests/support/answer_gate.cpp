/*
 * Makes responders that block the answering thread on a condition variable until open() sets a
 * flag they share with the gate, or their time limit ends.
 */
#include "tests/support/answer_gate.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace test_support {

struct AnswerGate::Shared {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

AnswerGate::AnswerGate() : m_shared(std::make_shared<Shared>()) {}

void AnswerGate::open() {
    {
        // Set under the mutex, or a waiter that had just seen the gate closed could miss the
        // notice and sleep on to its limit.
        const std::lock_guard lock(m_shared->mutex);
        m_shared->open = true;
    }
    m_shared->opened.notify_all();
}

bool AnswerGate::is_open() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->open;
}

Responder AnswerGate::hold(Reply reply, std::chrono::milliseconds limit) const {
    // The server's thread may still answer after the gate's owner is gone.
    return [shared = m_shared, reply = std::move(reply), limit](const RecordedRequest&) {
        std::unique_lock lock(shared->mutex);
        shared->opened.wait_for(lock, limit, [&] { return shared->open; });
        return reply;
    };
}

} // namespace test_support
