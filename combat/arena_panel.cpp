/*
 * Fills two rows of player cards from the server's "pk" answers and starts fights from them. load
 * places the ranked top players and the opponents, card_button turns a button tag into a challenge
 * on one card, and start_fight prepares the shared replay before handing the answer to m_fight.
 * While m_fight is raised, loading and challenging are refused; on_fight_end lowers it and reloads
 * the lists. The opened flag is kept outside the panel, so a reset has to clear both.
 */
#include "combat/arena_panel.h"

#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/help.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <cstdint>

namespace combat {
namespace {

using core::dpi_scale;

constexpr int kArenaPage = 7;
constexpr int kReplayPeriod = 500;
constexpr int kHelpTopic = 53;

bool& opened_flag() {
    static bool opened = false;
    return opened;
}

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

// A list member the answer carries with a value.
bool carries(const core::JsonValue& answer, const char* key) {
    // A key present with a null value counts as absent, so load leaves that row's cards as they
    // are instead of emptying them.
    return answer.has_member(key) && !answer.member(key).is_null();
}

// Runs a button's action with the button disabled meanwhile.
template <class Action> void with_button_disabled(const platform::Button& button, Action action) {
    // The action runs to completion before the button is enabled again, so its early returns also
    // end with a usable button. Lambdas passed here may therefore capture the caller's locals by
    // reference.
    button.set_disabled(true);
    action();
    button.set_disabled(false);
}

} // namespace

void ArenaPanel::setup() {
    const platform::SpriteCanvas canvas(main_window().control("动画框_竞技场"));
    for (int i = 1; i <= kArenaCards; ++i) {
        m_top_cards[i - 1].create(canvas, i, dpi_scale(i * 92 - 79), dpi_scale(12));
        // Opponent cards are numbered from 11, the same offset card_button uses to find this row.
        // Both rows share their x positions: 13 unscaled for the first card, then 92 further for
        // each next one.
        m_opponent_cards[i - 1].create(canvas, i + 10, dpi_scale(i * 92 - 79), dpi_scale(165));
    }
}

void ArenaPanel::open() {
    if (opened_flag()) {
        return;
    }
    // The flag goes up even if load returns early, so later openings do not request the lists
    // again; after that they are renewed by the refresh button and by the end of a fight.
    opened_flag() = true;
    load();
    const std::string help = core::show_help_topic(kHelpTopic, false);
    core::show_tagged_text(main_window().rich_text_box("超级编辑框3"), help, core::rtf_prologue_spaced());
}

void ArenaPanel::load() {
    if (m_fight.raised()) {
        core::log_message("正在战斗，请稍后再点！", core::kHintChannel);
        return;
    }
    const core::JsonValue answer = core::send_game_request(core::GameRequest("pk", "load").text());
    // Without an answer both rows keep their present players.
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);

    // A card the new list does not reach is emptied, so no player of an
    // older list stays challengeable there.
    if (carries(answer, "pktop")) {
        const core::JsonValue top = answer.member("pktop");
        std::array<bool, kArenaCards> reached{};
        for (std::int32_t i = 1; i <= top.count(); ++i) {
            const core::JsonValue element = top.element(i);
            // The rank, not the position in the list, picks the card: rank 3 goes to
            // m_top_cards[2] wherever it appears. Ranks outside 1 to kArenaCards are skipped, and
            // of two entries with the same rank the later one stays.
            const std::int64_t r = element.member("ranking").as_int64();
            if (r >= 1 && r <= kArenaCards) {
                m_top_cards[static_cast<std::size_t>(r - 1)].set_player(element);
                reached[static_cast<std::size_t>(r - 1)] = true;
            }
        }
        for (std::size_t c = 0; c < reached.size(); ++c) {
            if (!reached[c]) {
                m_top_cards[c].clear();
            }
        }
    }
    if (carries(answer, "pkplayer")) {
        const core::JsonValue players = answer.member("pkplayer");
        // A first pass finds the lowest rank, since the list need not be sorted; 0 means none
        // taken yet. Ranks 57, 55, 56 move it from 0 to 57 and then to 55.
        std::int64_t lowest = 0;
        for (std::int32_t i = 1; i <= players.count(); ++i) {
            const std::int64_t r = players.element(i).member("ranking").as_int64();
            if (lowest < 1 || r < lowest) {
                lowest = r;
            }
        }
        std::array<bool, kArenaCards> reached{};
        for (std::int32_t i = 1; i <= players.count(); ++i) {
            const core::JsonValue element = players.element(i);
            const std::int64_t r = element.member("ranking").as_int64();
            // Unsigned: r - lowest is exact even for ranks at the ends of 64 bits.
            const std::uint64_t above = static_cast<std::uint64_t>(r) - static_cast<std::uint64_t>(lowest);
            // Opponents are placed by their distance from the lowest rank. With 55 as the lowest,
            // 55 takes index 0 and 56 index 1; a missing rank leaves a gap, which the loop below
            // empties, and a distance of kArenaCards or more has no card.
            if (r < lowest || above >= kArenaCards) {
                continue;
            }
            const std::size_t s = static_cast<std::size_t>(above);
            m_opponent_cards[s].set_player(element);
            reached[s] = true;
        }
        for (std::size_t c = 0; c < reached.size(); ++c) {
            if (!reached[c]) {
                m_opponent_cards[c].clear();
            }
        }
    }
    if (const std::string text = answer.member("t").as_text(); !text.empty()) {
        core::log_message("<黄>" + text, core::kHintChannel);
    }
}

void ArenaPanel::card_button(std::int64_t tag) {
    if (m_fight.raised()) {
        core::log_message("正在战斗中，请耐心等候...", core::kHintChannel);
        return;
    }
    // Tags from 1 address the top row and tags from 11 the opponents; others do nothing. The top
    // range is tested first, so kArenaCards must not exceed 10, or tag 11 would reach the wrong
    // row.
    if (tag >= 1 && tag <= kArenaCards) {
        m_top_cards[static_cast<std::size_t>(tag - 1)].challenge(m_fight);
    } else if (tag >= 11 && tag < 11 + kArenaCards) {
        m_opponent_cards[static_cast<std::size_t>(tag - 11)].challenge(m_fight);
    }
}

void ArenaPanel::claim_daily_reward() {
    if (core::is_fight_running()) {
        core::log_message("正在战斗中，请稍后再领取。", core::kHintChannel);
        return;
    }
    const core::JsonValue answer = core::send_game_request(core::GameRequest("pk", "dayup").text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    if (const std::string text = answer.member("t").as_text(); !text.empty()) {
        core::log_message("<黄>" + text, core::kHintChannel);
    }
}

void ArenaPanel::start_fight(const core::JsonValue& answer, const core::JsonValue& record) {
    // Our side comes from the user data and the other side from the challenged player's record.
    // Names and hit points are set before start_replay, so the replay begins with both sides
    // filled in.
    FightReplay& replay = fight_replay();
    const core::JsonValue user = core::user_data();
    replay.set_own_name(user.member("name").as_text());
    replay.set_enemy_name(record.member("name").as_text());
    replay.set_own_hp(user.member("zhp").as_double());
    replay.set_enemy_hp(record.member("zhp").as_double());
    m_fight.start_replay("竞技场", answer, kReplayPeriod);
}

void ArenaPanel::on_fight_end(const FightResult&) {
    // Has to come before load, which returns with only a hint while m_fight is raised.
    m_fight.lower();
    load();
}

void ArenaPanel::cards_click(int x, int y) {
    for (const auto* cards : {&m_top_cards, &m_opponent_cards}) {
        for (const ChallengerCard& card : *cards) {
            // A positive result means the card took the click, and the search stops there; the top
            // row is asked first.
            if (card.click(x, y) > 0) {
                return;
            }
        }
    }
}

ArenaPanel& arena_panel() {
    static ArenaPanel panel;
    return panel;
}

bool arena_opened() {
    return opened_flag();
}

void reset_arena_panel() {
    // Replaces the contents in place, so references to the panel remain valid, but the cards need
    // setup() again before use.
    arena_panel() = ArenaPanel{};
    // Left set, this flag would make the next open() return without loading the fresh panel.
    opened_flag() = false;
}

void bind_arena_handlers() {
    const char* window = core::kMainWindowName;
    platform::bind_handler(window, "open_arena", [] {
        const core::JsonValue user = core::user_data();
        if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 10) {
            core::log_message("竞技场10级开放。", core::kHintChannel);
            return;
        }
        // The tab is shown on every permitted click, while open() does its work only on the first
        // one after a reset.
        core::show_main_tab(kArenaPage);
        arena_panel().open();
    });
    platform::bind_handler(window, "on_arena_refresh_click", [] {
        with_button_disabled(main_window().button("按钮_结算挂机8"), [] { arena_panel().load(); });
    });
    platform::bind_handler(window, "on_arena_claim_click", [] {
        with_button_disabled(main_window().button("按钮_结算挂机7"),
                             [] { arena_panel().claim_daily_reward(); });
    });
    platform::bind_handler(window, "on_arena_card_button_click", [](const platform::Event& e) {
        // Checked before the button is touched; card_button then makes its own check against
        // m_fight.
        if (core::is_fight_running()) {
            core::log_message("战斗结束后再点。", core::kHintChannel);
            return;
        }
        const platform::Button button(e.source);
        // The tag is read from the button that raised the event, so one handler serves the cards
        // of both rows.
        with_button_disabled(button,
                             [&button] { arena_panel().card_button(platform::text_to_int64(button.tag())); });
    });
    platform::bind_handler(window, "on_arena_cards_click",
                           [](const platform::Event& e) { arena_panel().cards_click(e.x, e.y); });
}

} // namespace combat
