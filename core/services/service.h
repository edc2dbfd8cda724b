#pragma once
// One call that a subsystem offers the others. The owning folder sets it at
// start; until then a call does nothing and gives an empty value, or runs the
// interim behaviour core gave it, so every panel builds and runs before the
// panel it calls has landed.

#include <functional>
#include <utility>

namespace core {

template <class Signature> class Service;

template <class R, class... Args> class Service<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    Service() = default;
    // `interim` answers until an owner registers, and again after reset().
    explicit Service(Function interim) : m_interim(interim), m_function(std::move(interim)) {}

    // An empty function puts the interim behaviour back.
    void set(Function function) { m_function = function ? std::move(function) : m_interim; }
    void reset() { m_function = m_interim; }
    bool is_set() const { return static_cast<bool>(m_function); }

    R operator()(Args... args) const {
        if (!m_function) {
            return R();
        }
        // A copy: the call may register again while it runs.
        const Function function = m_function;
        return function(std::forward<Args>(args)...);
    }

private:
    Function m_interim;
    Function m_function;
};

} // namespace core

namespace core {

// Every service of every subsystem back to its start (tests).
void reset_services();

} // namespace core
