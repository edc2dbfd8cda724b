/*
 * Runs the legend tower page: it sends "cst" requests to the server, applies the answers to the
 * shared game data and draws them on the cards, labels and reward board. setup() has to run first,
 * because it creates the card and cell objects that later calls fill. open() loads the page once
 * per run; after that the floor buttons lead to load_floor() and the card buttons to a claim or a
 * challenge. An answered challenge goes to the shared replay, and on_fight_end() closes it and
 * reloads the floor after a win. The panel and the opened flag are two separate statics, so a
 * reset has to renew both.
 */
#include "combat/legend_tower_panel.h"

#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/help.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <climits>
#include <string>

namespace combat {
namespace {

using core::dpi_scale;

// Ties a replay to its end: challenge() hands this text to the replay, and on_fight_end() is
// registered under the same text.
constexpr const char* kKind = "传说塔";
constexpr int kTowerPage = 8;
constexpr int kReplayPeriod = 500;
constexpr int kHelpTopic = 54;
// Counted from 1: card 3, index 2 of m_cards, the middle one of the first row of five.
constexpr int kOwnSpotCard = 3;
constexpr int kTowerPicture = 266;
constexpr int kBoardBackground = 269;

// The floor buttons from the first floor to the top.
constexpr const char* kFloorButtons[] = {"按钮229", "按钮228", "按钮180", "按钮226", "按钮227", "按钮247"};

// The static is returned by reference, so open(), tower_opened() and the reset work on one value.
// It is no part of the panel, so assigning a fresh panel does not clear it.
bool& opened_flag() {
    static bool opened = false;
    return opened;
}

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

// The tower's answers log their text in yellow on channel 7.
void apply_and_log(const core::JsonValue& answer) {
    // Both callers have already ruled out a null answer. The sections are applied even when the
    // answer carries no text to log.
    core::apply_answer_sections(answer);
    if (const std::string text = answer.member("t").as_text(); !text.empty()) {
        core::log_message("<黄>" + text, core::kHintChannel);
    }
}

// Switches the whole row and not just the clicked button, so no other floor can be picked while
// one is loading.
void set_tower_floor_buttons(bool disabled) {
    const platform::Window main = main_window();
    for (const char* name : kFloorButtons) {
        main.button(name).set_disabled(disabled);
    }
}

} // namespace

void LegendTowerPanel::setup() {
    const platform::Window main = main_window();
    const platform::SpriteCanvas cards(main.control("动画框_竞技场1"));
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 5; ++j) {
            // Numbers the cards row by row from 1 to 15: row 2, column 3 gives k = 8, so index 7,
            // number 108 and the unscaled place (200, 173).
            const int k = (i - 1) * 5 + j;
            m_cards[static_cast<std::size_t>(k - 1)].create(cards, 100 + k, dpi_scale(j * 90 - 70),
                                                            dpi_scale(i * 155 - 137));
        }
    }
    core::show_ui_picture(main.picture_box("图片框3"), kTowerPicture);
    const platform::SpriteCanvas board(main.control("动画框_幻境5"));
    core::show_ui_background(board, kBoardBackground);
    for (int j = 1; j <= 5; ++j) {
        for (int k = 1; k <= 11; ++k) {
            // The same scheme with 11 cells to a row: row 2, column 1 gives n = 12, so index 11,
            // number 2012 and the unscaled place (4, 38).
            const int n = (j - 1) * 11 + k;
            m_reward_cells[static_cast<std::size_t>(n - 1)].create(board, 2000 + n, dpi_scale(k * 40 - 36),
                                                                   dpi_scale(j * 35 - 32), dpi_scale(36),
                                                                   dpi_scale(33));
        }
    }
    core::register_item_grid(board);
}

void LegendTowerPanel::open() {
    if (!opened_flag()) {
        // Set before the loads, so a load that fails is not repeated by the next opening; the
        // floor buttons still load a floor at any time.
        opened_flag() = true;
        // Comes before "floor" is read below, so whatever this answer changes in the user data is
        // already in place.
        load_user_state();
        const std::string help = core::show_help_topic(kHelpTopic, false);
        core::show_tagged_text(main_window().rich_text_box("超级编辑框_传说塔帮助"), help,
                               core::rtf_prologue());
        const std::int64_t floor = core::user_data().member("floor").as_int64();
        // A floor below 1 becomes 1, and a value too large for an int is cut to INT32_MAX before
        // the cast.
        load_floor(floor >= 1 ? static_cast<int>(std::min<std::int64_t>(floor, INT32_MAX)) : 1);
    }
    core::show_main_tab(kTowerPage);
}

void LegendTowerPanel::load_top_list() {
    core::load_board(m_board, core::BoardType::legend_tower_reward);
    // Runs over all 55 cells whatever the length of the list, so each load sets every cell anew.
    for (int i = 1; i <= kTowerRewardCells; ++i) {
        m_reward_cells[static_cast<std::size_t>(i - 1)].set_item(m_board.list.element(i));
    }
}

int LegendTowerPanel::cells_mouse_move(int x, int y) {
    // Every cell gets the position, not only the one under the pointer, so a cell the pointer has
    // just left can react too. The result is the fixed cell count, not a hit.
    for (core::ItemCell& cell : m_reward_cells) {
        cell.hover(x, y);
    }
    return kTowerRewardCells;
}

void LegendTowerPanel::load_floor(int floor) {
    // Stored before the request, so challenge() and on_fight_end() use this floor even if the
    // answer turns out null.
    m_floor = floor;
    const platform::Window main = main_window();
    const bool top = m_floor == kTowerTop;
    main.label("标签_幻境次数5")
        .set_caption("当前层数：" + (top ? std::string("塔顶") : platform::int64_to_text(m_floor)));
    main.control("动画框_幻境5").set_visible(top);
    main.control("超级编辑框_传说塔帮助").set_visible(top);
    if (top) {
        load_top_list();
    }
    // The old cards stay on view while the request waits. They are cleared before the null test,
    // so a failed load leaves empty cards and not the holders of another floor.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("cst", "load").field("id", m_floor).text());
    for (std::size_t c = 0; c < m_cards.size(); ++c) {
        m_cards[c].clear();
        // c counts from 0 and kOwnSpotCard from 1, hence the + 1: at the top only c = 2 stays
        // visible, on the other floors all 15 do.
        m_cards[c].set_visible(!top || c + 1 == kOwnSpotCard);
    }
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    if (const core::JsonValue holders = answer.member("cstuser"); !holders.is_null()) {
        const std::int32_t shown = std::min<std::int32_t>(holders.count(), kTowerCards);
        for (std::int32_t j = 1; j <= shown; ++j) {
            // Below the top, holder j goes to index j - 1. At the top each holder goes to index 2,
            // so with several the last one stays.
            m_cards[static_cast<std::size_t>(top ? kOwnSpotCard - 1 : j - 1)].set_player(holders.element(j));
        }
    }
    load_user_state();
    if (const std::string text = answer.member("t").as_text(); !text.empty()) {
        core::log_message("<黄>" + text, core::kHintChannel);
    }
}

void LegendTowerPanel::load_user_state() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("cst", "loaduser").text());
    if (!answer.is_null()) {
        apply_and_log(answer);
    }
}

void LegendTowerPanel::show_challenge_count(std::int64_t count) const {
    const platform::Window main = main_window();
    main.label("透明标签_经验6").set_caption(platform::int64_to_text(count) + "/10");
    // The label shows the full number, such as "3/10" for 3. The clamp serves only the cast to
    // int; it does not hold the bar to 10.
    const std::int64_t position = std::clamp<std::int64_t>(count, INT32_MIN, INT32_MAX);
    main.progress_bar("进度条5").set_value(static_cast<int>(position));
}

void LegendTowerPanel::card_button(const platform::Control& button) {
    for (const ChallengerCard& card : m_cards) {
        if (card.challenge_button() != button) {
            continue;
        }
        // The caption alone decides between claim and challenge, so this text has to match the
        // card's own caption exactly.
        if (card.challenge_button().caption() == "◇领取◇") {
            claim_daily_reward();
        } else {
            challenge(card);
        }
        return;
    }
}

void LegendTowerPanel::challenge(const ChallengerCard& card) {
    if (!card.holds_player()) {
        return;
    }
    // Sent through the fight flag, which on_fight_end() lowers once the replay is over.
    const core::JsonValue answer = m_fight.send(core::GameRequest("cst", "pk")
                                                    .field("id", m_floor)
                                                    .field("user", card.record().member("id").as_int64())
                                                    .text());
    if (answer.is_null()) {
        return;
    }
    replay_fight_without_scene(m_fight, kKind, answer, kReplayPeriod);
    // The top's reward board is fetched again after each answered challenge, whatever the result.
    if (m_floor == kTowerTop) {
        load_top_list();
    }
}

void LegendTowerPanel::on_fight_end(const FightResult& result) {
    m_fight.lower();
    // Only result 1 reloads the floor; any other result leaves the cards as they are.
    if (result == 1) {
        load_floor(m_floor);
    }
}

void LegendTowerPanel::claim_daily_reward() const {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("cst", "dayup").text());
    if (!answer.is_null()) {
        apply_and_log(answer);
    }
}

void LegendTowerPanel::cards_click(int x, int y) const {
    for (const ChallengerCard& card : m_cards) {
        if (card.click(x, y) > 0) {
            return;
        }
    }
}

LegendTowerPanel& legend_tower_panel() {
    static LegendTowerPanel panel;
    return panel;
}

bool tower_opened() {
    return opened_flag();
}

void reset_legend_tower_panel() {
    // Assigns into the same object, so references to the panel stay valid. The new cards and cells
    // have not been created yet, so setup() must run again before the page is used.
    legend_tower_panel() = LegendTowerPanel{};
    opened_flag() = false;
}

void bind_legend_tower_handlers() {
    const char* window = core::kMainWindowName;
    platform::bind_handler(window, "open_legend_tower", [] { legend_tower_panel().open(); });
    platform::bind_handler(window, "on_tower_floor_click", [](const platform::Event& e) {
        const platform::Window main = main_window();
        for (int floor = 1; floor <= kTowerTop; ++floor) {
            if (main.control(kFloorButtons[floor - 1]) == e.source) {
                set_tower_floor_buttons(true);
                legend_tower_panel().load_floor(floor);
                set_tower_floor_buttons(false);
                return;
            }
        }
    });
    platform::bind_handler(window, "on_tower_card_button_click", [](const platform::Event& e) {
        // Tested before the button is disabled, so this early return cannot leave it locked.
        if (core::is_fight_running()) {
            core::log_message("战斗结束后再点。", core::kHintChannel);
            return;
        }
        const platform::Button button(e.source);
        button.set_disabled(true);
        legend_tower_panel().card_button(button);
        button.set_disabled(false);
    });
    platform::bind_handler(window, "on_tower_cards_click",
                           [](const platform::Event& e) { legend_tower_panel().cards_click(e.x, e.y); });
    platform::bind_handler(window, "on_tower_cells_mouse_moved",
                           [](const platform::Event& e) { legend_tower_panel().cells_mouse_move(e.x, e.y); });
    set_fight_end_handler(kKind,
                          [](const FightResult& result) { legend_tower_panel().on_fight_end(result); });
}

} // namespace combat
