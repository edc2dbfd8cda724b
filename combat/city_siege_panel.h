#pragma once
// The city page (main page 20): every city of the core data's city table as
// a card, 8 a page, with its lord. A city is attacked with its card's
// button and the fight replayed by the shared fight replay; a won fight
// loads the lords again. The lord of a city claims its produce instead.

#include "combat/city_card.h"
#include "combat/fight_flag.h"
#include "combat/fight_replay.h"
#include "core/board_cache.h"
#include "core/json_value.h"

#include <array>
#include <cstdint>
#include <vector>

namespace combat {

inline constexpr int kCityCards = 8;

class CitySiegePanel {
public:
    void setup();
    void turn_page(int step);
    // Bounded to the pages there are (0 when there are no cities).
    void show_page(int page);
    void claim(std::int64_t city_id) const;
    void load();
    void attack(std::int64_t city_id);
    void on_fight_end(const FightResult& result);
    bool is_fighting() const { return m_fight.raised(); }
    // The first card's answer above 0, else the number of cards.
    int cards_click(int x, int y) const;

    int page() const { return m_page; }
    const std::string& load_stamp() const { return m_load.stamp; }
    const std::vector<core::JsonValue>& city_states() const { return m_city_states; }
    const std::array<CityCard, kCityCards>& cards() const { return m_cards; }

private:
    std::array<CityCard, kCityCards> m_cards;
    int m_page = 0;
    // The stamp and the last "city" list, kept by the board rule.
    core::BoardCache m_load;
    std::vector<core::JsonValue> m_city_states;
    FightFlag m_fight;
};

CitySiegePanel& city_siege_panel();
void reset_city_siege_panel();

// The main window's handlers of the city page and its entry button.
void bind_city_siege_handlers();

} // namespace combat
