#include "core/fight_state.h"

#include <array>

namespace core {
namespace {

constexpr std::size_t kPanelCount = 8;

struct Queries {
    std::function<int()> battle_state;
    std::array<std::function<bool()>, kPanelCount> busy;
};

Queries& queries() {
    static Queries q;
    return q;
}

} // namespace

void set_battle_state_query(std::function<int()> query) {
    queries().battle_state = std::move(query);
}

void set_fight_busy_query(FightPanel panel, std::function<bool()> query) {
    queries().busy[static_cast<std::size_t>(panel)] = std::move(query);
}

void clear_fight_state_queries() {
    queries() = Queries{};
}

int battle_state() {
    return queries().battle_state ? queries().battle_state() : 0;
}

bool is_fight_running() {
    // Every query is asked every time, in the fixed order.
    bool running = battle_state() == 2;
    for (const auto& busy : queries().busy) {
        if (busy && busy()) {
            running = true;
        }
    }
    return running;
}

} // namespace core
