// The busy flags of every fight on the entered main window: the stand-in
// holds the answer to a fight request (the client waits with events
// processed); meanwhile a second fight of the same page and the fights of
// every other page are refused, the held fight then replays whole, and
// afterwards no flag stands, also when the answer brought no fight.
#include "combat/arena_panel.h"
#include "combat/boss_home_panel.h"
#include "combat/city_siege_panel.h"
#include "combat/escort_panel.h"
#include "combat/fight_replay.h"
#include "combat/legend_tower_panel.h"
#include "combat/map_battle_panel.h"
#include "combat/realm_panel.h"
#include "combat/world_boss_panel.h"
#include "core/fight_state.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using combat::map_battle_panel;

// One answer of the stand-in, kept back on the server's thread until the
// test lets it go.
class HeldAnswer {
public:
    explicit HeldAnswer(std::string answer) : m_answer(std::move(answer)) {}

    test_support::Reply hold() {
        std::unique_lock lock(m_mutex);
        m_arrived = true;
        // The bound only keeps a broken test from hanging.
        m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; });
        return test_support::Reply(m_answer);
    }
    bool arrived() const {
        const std::lock_guard lock(m_mutex);
        return m_arrived;
    }
    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const std::string m_answer;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_released = false;
};

using ButtonOf = platform::Button (*)(const platform::Window& main);

// A fight of a page: its request, the button that starts it and another
// fight of the same page (none where the page has one button, which its
// handler disables while the request waits).
struct PageFight {
    const char* name;
    const char* request;
    ButtonOf first;
    ButtonOf second;
    bool (*busy)();
};

void PrintTo(const PageFight& page, std::ostream* out) {
    *out << page.name;
}

// The first city card that attacks (the demo's own city claims instead),
// counting from `from`.
platform::Button attacking_city_card(int from) {
    for (const combat::CityCard& card : combat::city_siege_panel().cards()) {
        if (card.action_button().caption() == "攻占城池" && --from == 0) {
            return card.action_button();
        }
    }
    return {};
}

const PageFight kPageFights[] = {
    {"arena", "m=pk&a=pk&",
     [](const platform::Window&) { return combat::arena_panel().opponent_cards()[0].challenge_button(); },
     [](const platform::Window&) { return combat::arena_panel().opponent_cards()[1].challenge_button(); },
     [] { return combat::arena_panel().is_fighting(); }},
    {"tower", "m=cst&a=pk&",
     [](const platform::Window&) { return combat::legend_tower_panel().cards()[0].challenge_button(); },
     // The demo's second place is the player's own.
     [](const platform::Window&) { return combat::legend_tower_panel().cards()[2].challenge_button(); },
     [] { return combat::legend_tower_panel().is_fighting(); }},
    {"city", "m=city&a=pk&", [](const platform::Window&) { return attacking_city_card(1); },
     [](const platform::Window&) { return attacking_city_card(2); },
     [] { return combat::city_siege_panel().is_fighting(); }},
    {"escort", "m=yb&a=pk&",
     [](const platform::Window&) { return combat::escort_panel().rows()[0].rob_button(); },
     [](const platform::Window&) { return combat::escort_panel().rows()[1].rob_button(); },
     [] { return combat::escort_panel().is_fighting(); }},
    {"boss_home", "m=fight&a=boss&",
     [](const platform::Window& main) { return main.button("按钮_开始押镖2"); }, nullptr,
     [] { return combat::boss_home_panel().is_fighting(); }},
    {"illusion_realm", "m=hj&a=fight&",
     [](const platform::Window& main) { return main.button("按钮_挑战幻境"); },
     [](const platform::Window& main) { return main.button("按钮_挑战幻境1"); },
     [] { return combat::illusion_realm_panel().is_fighting(); }},
    {"secret_realm", "m=mj&a=fight&",
     [](const platform::Window& main) { return main.button("按钮_挑战幻境2"); },
     [](const platform::Window& main) { return main.button("按钮_挑战幻境3"); },
     [] { return combat::secret_realm_panel().is_fighting(); }},
    {"world_boss", "m=boss&a=fight&",
     [](const platform::Window& main) { return main.button("按钮_开始押镖3"); }, nullptr,
     [] { return combat::world_boss_panel().is_fighting(); }},
    {"map_boss", "m=fight&a=fight&",
     [](const platform::Window& main) { return main.button("按钮_挑战BOSS"); }, nullptr,
     [] { return map_battle_panel().battle_state() == 2 || map_battle_panel().is_requesting_fight(); }},
};

// Every request that starts a fight or a sweep.
const char* const kFightRequests[] = {
    "m=pk&a=pk&",   "m=cst&a=pk&",   "m=city&a=pk&", "m=yb&a=pk&",      "m=fight&a=boss&", "m=hj&a=fight&",
    "m=hj&a=auto&", "m=mj&a=fight&", "m=mj&a=auto&", "m=boss&a=fight&", "m=fight&a=fight&"};

enum class Answer { fight, no_fight, failed };

std::string answer_text(Answer answer) {
    switch (answer) {
    case Answer::fight:
        return R"({"b":1,"t":"本场已结算","user":{"pkwar":777},"ybone":{"username":"乙","type":1},
            "fight":{"result":2,"process":["1|10","2|5"]}})";
    case Answer::no_fight:
        return R"({"b":1,"t":"今日次数已用完","ybone":{"username":"乙","type":1}})";
    case Answer::failed:
        break;
    }
    return R"({"b":0,"t":"服务器忙"})";
}

class HeldFight : public test_support::MainWindowRoad,
                  public ::testing::WithParamInterface<std::tuple<PageFight, Answer>> {
protected:
    HeldFight() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        platform::set_plain_message_box_hook([](const std::string&, const std::string&) {});
    }
    void TearDown() override {
        platform::set_plain_message_box_hook(nullptr);
        MainWindowRoad::TearDown();
    }

    // Every fight page open, its cards and rows filled.
    void enter_with_every_page() {
        ASSERT_NO_FATAL_FAILURE(enter());
        core::character_services().apply_user_section(test_support::json(R"({"met":1,"lvl":100})"));
        for (const char* entry : {"按钮_竞技场", "按钮5", "按钮4", "按钮65", "按钮_boss之家", "按钮_世界BOSS",
                                  "按钮_幻境", "按钮_秘境"}) {
            click(main.button(entry));
        }
    }
    std::size_t fight_requests() const {
        std::size_t n = 0;
        for (const char* request : kFightRequests) {
            n += sent(request).size();
        }
        return n;
    }
    // A click the guard must refuse: nothing is sent, the guard's line is
    // logged.
    void expect_refused(const platform::Button& button, const std::string& what) {
        const std::size_t requests = fight_requests();
        const std::size_t logged = core::message_log_text().size();
        click(button);
        EXPECT_EQ(fight_requests(), requests) << what;
        EXPECT_NE(core::message_log_text().find("战斗结束后再点", logged), std::string::npos) << what;
    }
    // Plays the running replays to their ends.
    static void replay_to_end() {
        for (int tick = 0; tick < 100; ++tick) {
            if (combat::fight_replay().running()) {
                combat::fight_replay().step();
            } else if (map_battle_panel().battle_state() == 2) {
                map_battle_panel().tick_battle_timer();
            } else {
                return;
            }
        }
    }
    static void expect_no_flag() {
        EXPECT_FALSE(core::is_fight_running());
        for (const PageFight& page : kPageFights) {
            EXPECT_FALSE(page.busy()) << page.name;
        }
    }
};

TEST_P(HeldFight, OtherFightsAreRefusedWhileTheAnswerIsHeldAndNoFlagOutlivesTheFight) {
    const auto& [page, kind] = GetParam();
    auto held = std::make_shared<HeldAnswer>(answer_text(kind));
    server.on_once(page.request, [held](const test_support::RecordedRequest&) { return held->hold(); });
    ASSERT_NO_FATAL_FAILURE(enter_with_every_page());
    const platform::Button first = page.first(main);
    ASSERT_TRUE(first.exists());
    const std::size_t before = fight_requests();

    // While the request waits for the held answer: the same page's other
    // fight and every other page's fight.
    bool during_wait = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (during_wait || !held->arrived()) {
            return;
        }
        during_wait = true;
        poll.stop();
        EXPECT_TRUE(core::is_fight_running()) << "the flag stands before the answer";
        if (page.second != nullptr) {
            expect_refused(page.second(main), std::string(page.name) + " again");
        }
        for (const PageFight& other : kPageFights) {
            if (std::string_view(other.name) != page.name) {
                expect_refused(other.first(main), other.name);
            }
        }
        held->release();
    });
    poll.start(5);
    click(first);
    poll.stop();
    held->release();
    ASSERT_TRUE(during_wait) << "the click returned before its answer came";
    EXPECT_EQ(fight_requests(), before + 1);

    if (kind == Answer::fight) {
        EXPECT_TRUE(page.busy()) << "the held fight replays";
        replay_to_end();
        EXPECT_NE(core::message_log_text().find("本场已结算"), std::string::npos);
        EXPECT_EQ(label("标签_累计战功"), "累计战功：777");
    }
    // An answer without a fight or without success lowers the flag at once.
    expect_no_flag();
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<PageFight, Answer>>& test) {
    static const char* const kKinds[] = {"fight", "no_fight", "failed"};
    return std::string(std::get<0>(test.param).name) + "_" +
           kKinds[static_cast<int>(std::get<1>(test.param))];
}

INSTANTIATE_TEST_SUITE_P(Pages, HeldFight,
                         ::testing::Combine(::testing::ValuesIn(kPageFights),
                                            ::testing::Values(Answer::fight, Answer::no_fight,
                                                              Answer::failed)),
                         case_name);

} // namespace
