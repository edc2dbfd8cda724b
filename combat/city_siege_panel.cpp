/*
 * Fills the city cards a page at a time from the core data's city table and the lords' states the
 * server sends, and turns clicks on a card's button into requests. load() files each state under
 * its city's number, and show_page() joins table and states again on every page turn. A fight's
 * end comes back through the handler bound at the bottom, which may run load() again. setup() has
 * to run first, since it creates the cards.
 */
#include "combat/city_siege_panel.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <string>

namespace combat {
namespace {

using core::dpi_scale;

// The replay is started and its end handler registered under this same word, so both uses must
// stay equal.
constexpr const char* kKind = "城池";
constexpr int kCityPage = 20;
constexpr int kReplayPeriod = 500;

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

const core::JsonValue& city_table() {
    return core::core_data_tables().city_table;
}

} // namespace

void CitySiegePanel::setup() {
    const platform::SpriteCanvas canvas(main_window().control("动画框_城池"));
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 2; ++j) {
            // Cards are numbered row by row: row 2, column 1 gives card 3, at x 10 and y 109
            // before scaling.
            const int c = (i - 1) * 2 + j;
            m_cards[static_cast<std::size_t>(c - 1)].create(canvas, c, dpi_scale(j * 365 - 355),
                                                            dpi_scale(i * 102 - 95));
        }
    }
    m_city_states.assign(static_cast<std::size_t>(city_table().count()), core::JsonValue{});
    show_page(0);
}

void CitySiegePanel::turn_page(int step) {
    show_page(m_page + step);
}

void CitySiegePanel::show_page(int page) {
    const int cities = city_table().count();
    // Rounds up, so 17 cities make 3 pages. With no cities the outer min brings the page to 0,
    // where p stays below 1 for all cards and each one is cleared.
    const int pages = cities / kCityCards + (cities % kCityCards != 0 ? 1 : 0);
    m_page = std::min(std::max(page, 1), pages);
    main_window()
        .label("标签_行会页数10")
        .set_caption(platform::int64_to_text(m_page) + "/" + platform::int64_to_text(pages));
    for (int i = 1; i <= kCityCards; ++i) {
        CityCard& card = m_cards[static_cast<std::size_t>(i - 1)];
        // p counts cities from 1: card 1 of page 3 is city 17, whose state sits at index 16.
        const int p = (m_page - 1) * kCityCards + i;
        if (p < 1 || p > cities) {
            card.clear();
            continue;
        }
        card.set_city(city_table().element(p));
        const auto n = static_cast<std::size_t>(p - 1);
        card.set_owner(n < m_city_states.size() ? m_city_states[n] : core::JsonValue{});
    }
}

void CitySiegePanel::claim(std::int64_t city_id) const {
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("city", "get").field("id", city_id).text());
    if (!answer.is_null()) {
        core::apply_answer_and_log(answer, core::kHintChannel);
    }
}

void CitySiegePanel::load() {
    const core::JsonValue answer = core::send_game_request("m=city&a=load&time=" + m_load.stamp);
    // An answer that is not kept leaves the states and the cards as they are.
    if (!core::keep_board_answer(m_load, answer, "city")) {
        return;
    }
    const std::int32_t cities = city_table().count();
    m_city_states.assign(static_cast<std::size_t>(cities), core::JsonValue{});
    for (std::int32_t i = 1; i <= m_load.list.count(); ++i) {
        const core::JsonValue state = m_load.list.element(i);
        const std::int64_t n = state.member("cityid").as_int64();
        // States are stored by cityid, not by list order. An id outside the table is dropped, and
        // of two entries for one city the later one stays.
        if (n >= 1 && n <= cities) {
            m_city_states[static_cast<std::size_t>(n - 1)] = state;
        }
    }
    show_page(m_page);
}

void CitySiegePanel::attack(std::int64_t city_id) {
    const core::JsonValue answer = m_fight.send(core::GameRequest("city", "pk").field("id", city_id).text());
    if (!answer.is_null()) {
        replay_fight_without_scene(m_fight, kKind, answer, kReplayPeriod);
    }
}

// The flag is lowered whatever the result, but only a result of 1 asks the server for the lords
// again.
void CitySiegePanel::on_fight_end(const FightResult& result) {
    m_fight.lower();
    if (result == 1) {
        load();
    }
}

int CitySiegePanel::cards_click(int x, int y) const {
    for (const CityCard& card : m_cards) {
        if (const int answer = card.click(x, y); answer > 0) {
            return answer;
        }
    }
    return kCityCards;
}

CitySiegePanel& city_siege_panel() {
    static CitySiegePanel panel;
    return panel;
}

void reset_city_siege_panel() {
    // Assigning a fresh panel keeps references to the static object valid, but its cards need
    // setup() again.
    city_siege_panel() = CitySiegePanel{};
}

void bind_city_siege_handlers() {
    const char* window = core::kMainWindowName;
    platform::bind_handler(window, "open_city", [] {
        core::show_main_tab(kCityPage);
        city_siege_panel().load();
    });
    platform::bind_handler(window, "on_city_previous_page_click", [] { city_siege_panel().turn_page(-1); });
    platform::bind_handler(window, "on_city_next_page_click", [] { city_siege_panel().turn_page(1); });
    platform::bind_handler(window, "on_city_card_button_click", [](const platform::Event& e) {
        if (core::is_fight_running()) {
            core::log_message("<黄>战斗结束后再点！", core::kSystemChannel);
            return;
        }
        const platform::Button button(e.source);
        button.set_disabled(true);
        const std::int64_t city_id = platform::text_to_int64(button.tag());
        // The caption tells the button's two uses apart: this one attacks, any other claims. The
        // tag carries the city's id in both cases.
        if (button.caption() == "攻占城池") {
            city_siege_panel().attack(city_id);
        } else {
            city_siege_panel().claim(city_id);
        }
        button.set_disabled(false);
    });
    platform::bind_handler(window, "on_city_cards_click",
                           [](const platform::Event& e) { city_siege_panel().cards_click(e.x, e.y); });
    set_fight_end_handler(kKind, [](const FightResult& result) { city_siege_panel().on_fight_end(result); });
}

} // namespace combat
