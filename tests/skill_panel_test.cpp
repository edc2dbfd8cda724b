// The skill cards on the entered main window: the caption rule, the cards
// the entering answers fill, the level-up and breakthrough requests of a
// card's button, and the guild-style cards the guild page builds through
// the character services.
#include "character/skill_card.h"
#include "character/skill_panel.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/social.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The table fixes two rules. The cap rises with met: 40 at 19, 50 at 20, 60 at 21. At the cap the
// caption is 重置 when rebirths is above met - tp, else 突破: with met 5 and tp 2 the limit is 3, so 3
// gives 突破 and 4 gives 重置. With met 21 and tp 25 the difference is -4, and even 0 rebirths is
// above it.
TEST(SkillCaption, FollowsTheCapAndTheRebirthsLeft) {
    struct Case {
        std::int64_t lvl, met, tp, rebirths;
        bool at_cap;
        const char* caption;
    };
    const Case cases[] = {
        {40, 19, 0, 0, true, "突破"},  {39, 19, 0, 0, false, "升级"}, {40, 20, 0, 0, false, "升级"},
        {50, 20, 0, 0, true, "突破"},  {60, 21, 0, 0, true, "突破"},  {50, 21, 0, 0, false, "升级"},
        {40, 5, 2, 3, true, "突破"},   // rebirths equal to met - tp
        {40, 5, 2, 4, true, "重置"},   // one above
        {60, 21, 25, 0, true, "重置"}, // met - tp below zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character::skill_at_cap(c.lvl, c.met), c.at_cap) << c.lvl << " " << c.met;
        EXPECT_EQ(character::skill_caption(c.lvl, c.met, c.tp, c.rebirths), c.caption)
            << c.lvl << " " << c.met << " " << c.tp << " " << c.rebirths;
    }
}

class SkillCards : public test_support::MainWindowRoad {
protected:
    SkillCards() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Hides the base enter() for these tests. The scale is set first because the cards are filled
    // during the entry, and the requests of the entry are cleared at the end so that a test sees
    // only its own.
    void enter(int percent = 100) {
        core::globals().dpi_percent = percent;
        // The hook reads the member at each call, so a test can change battle_state after
        // entering.
        core::combat_services().map_battle_panel.battle_state.set([this] { return battle_state; });
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        server.clear_requests();
    }

    static character::SkillCard& card(int n) { return character::skill_panel().card(n); }

    // Sends a release with no press before it, straight to the widget: the right-button action has
    // to hang on the release alone.
    static void right_release(const platform::Control& control) {
        QWidget* widget = control.widget();
        const QPointF at(5, 5);
        QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::RightButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    std::vector<std::string> skill_bodies() const {
        std::vector<std::string> out;
        for (const std::string& body : bodies()) {
            if (body.starts_with("m=skill")) {
                out.push_back(body);
            }
        }
        return out;
    }

    int battle_state = 0;
};

TEST_F(SkillCards, EnteringFillsTheCardsOfTheirSeats) {
    enter();
    struct Case {
        int n;
        const char* name;
        const char* experience;
        const char* level;
        const char* tp;
        const char* caption;
        int bar;
    };
    // The figure after the slash follows 50 x level x level + 50: level 12 gives 7250, level 40
    // gives 80050. The bar is the whole percent with the rest dropped: 3600 of 7250 is 49.6 and
    // shows 49, 80000 of 80050 is 99.9 and shows 99.
    const Case cases[] = {
        {1, "剑术入门(0)", "3600/7250", "Lv.12", "TP:0", "升级", 49},
        {2, "重斩(0)", "0/50", "Lv.0", "TP:0", "升级", 0},
        {3, "穿刺(2)", "80000/80050", "Lv.40", "TP:0", "重置", 99},
        {5, "炎刃(5)", "80050/80050", "Lv.40", "TP:2", "突破", 100},
        {8, "寒冰风暴(0)", "100/16250", "Lv.18", "TP:0", "升级", 0},
    };
    for (const Case& c : cases) {
        const character::SkillCard& k = card(c.n);
        EXPECT_EQ(k.name().caption(), c.name) << c.n;
        EXPECT_EQ(k.experience_text().caption(), c.experience) << c.n;
        EXPECT_EQ(k.level_text().caption(), c.level) << c.n;
        EXPECT_EQ(k.tp_text().caption(), c.tp) << c.n;
        EXPECT_EQ(k.button().caption(), c.caption) << c.n;
        EXPECT_EQ(k.bar().value(), c.bar) << c.n;
        EXPECT_EQ(k.button().tag(), std::to_string(c.n));
        EXPECT_TRUE(k.button().visible());
    }
    EXPECT_EQ(card(5).next_breakthrough_level(), 3);
    // Two columns of four: x 13 and 281, y 11 + 48 per row.
    EXPECT_EQ(card(4).x(), 13);
    EXPECT_EQ(card(4).y(), 155);
    EXPECT_EQ(card(5).x(), 281);
    EXPECT_EQ(card(5).button().left(), 281 + 208);
    EXPECT_EQ(card(5).button().top(), 11 + 4);
    EXPECT_EQ(card(5).icon().top(), 12);
    EXPECT_FALSE(main.control("按钮_技能_按钮").visible()) << "the template itself stays hidden";
}

TEST_F(SkillCards, ALevelUpAnswerRedrawsOnlyTheCardsItCarries) {
    enter();
    const std::string before = card(2).experience_text().caption();
    // The second entry has skill 99, which belongs to neither card checked here; it has to be
    // passed over without disturbing them. Level 3 needs 50 x 9 + 50 = 500.
    core::apply_answer_sections(parse(
        R"({"b":1,"skill":[{"id":101,"skillid":1,"lvl":3,"exp":5,"tp":0,"met":0},{"id":9,"skillid":99,"lvl":1}]})"));
    EXPECT_EQ(card(1).experience_text().caption(), "5/500");
    EXPECT_EQ(card(2).experience_text().caption(), before) << "no entry for seat 2";
}

TEST_F(SkillCards, ButtonsSendLevelUpsAndAskBeforeABreakthrough) {
    enter();
    struct Case {
        int n;
        bool right;
        bool confirm;
        int battle;
        std::vector<std::string> sent;
    };
    // A left click on a level-up asks for 1 and a right click for 10, while the breakthrough sends
    // 10000. The breakthrough is stopped by a refused question or by a fight; the card captioned
    // 重置 still sends its level-up in battle state 2.
    const Case cases[] = {
        {1, false, false, 0, {"m=skill&a=lvup&id=101&num=1&md5=tok"}},
        {1, true, false, 0, {"m=skill&a=lvup&id=101&num=10&md5=tok"}},
        {3, true, false, 2, {"m=skill&a=lvup&id=103&num=10&md5=tok"}}, // "重置": no question, no guard
        {5, false, false, 0, {}},                                      // cancelled
        {5, false, true, 2, {}},                                       // in a fight
        {5, true, true, 0, {"m=skill&a=tp&num=10000&id=105&md5=tok"}},
    };
    for (const Case& c : cases) {
        // The breakthrough answer moves card 5 on; put it back.
        core::apply_answer_sections(
            parse(R"({"b":1,"skill":[{"id":105,"skillid":5,"lvl":40,"exp":80050,"tp":2,"met":5}]})"));
        // Cleared after the card is put back, so the comparison below covers the click alone.
        server.clear_requests();
        confirm_boxes = c.confirm;
        battle_state = c.battle;
        const platform::Button button = card(c.n).button();
        if (c.right) {
            right_release(button);
        } else {
            click(button);
        }
        EXPECT_EQ(skill_bodies(), c.sent) << c.n << " right " << c.right;
        EXPECT_FALSE(button.disabled());
    }
    battle_state = 0;
    EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
    EXPECT_NE(core::message_log_text().find("突破成功！"), std::string::npos);
    // The accepted breakthrough is the last case and no later pass puts card 5 back, so the new TP
    // is still on show.
    EXPECT_EQ(card(5).tp_text().caption(), "TP:3") << "the answer's skill section redraws the card";
}

TEST_F(SkillCards, TheBreakthroughQuestionNamesTheNextLevel) {
    enter();
    confirm_boxes = false;
    click(card(5).button());
    // The notices may hold other texts too, so the question is looked for in all of them.
    bool found = false;
    for (const std::string& text : notices) {
        found =
            found || text.find("确定突破么？当前预突破到第3级，需要消耗 技能突破内丹*10 商城里可以购买！") !=
                         std::string::npos;
    }
    EXPECT_TRUE(found);
}

TEST_F(SkillCards, GuildCardsShowTheirCostInSupplies) {
    core::social_services().guild_panel.supplies.set(
        [](std::int64_t, bool) -> std::int64_t { return 3125000; });
    enter();
    auto& services = core::character_services();
    struct Case {
        int index;
        const char* level;
        int bar;
    };
    // W stands for ten thousand: 625W is 6250000, of which 3125000 is 50 percent. 50W is 500000,
    // so the stock covers it more than six times and the bar stops at 100. Both cards get the same
    // skill and level, so the difference in cost comes from the index.
    const Case cases[] = {{13, "625W", 50}, {24, "50W", 100}};
    for (const Case& c : cases) {
        services.skill_card_create(c.index, 20, 30);
        services.skill_card_show(c.index, parse(R"({"id":77,"skillid":2,"lvl":4})"));
        const character::SkillCard* k = character::guild_skill_card(c.index);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->level_text().caption(), c.level);
        EXPECT_EQ(k->name().caption(), "重斩(Lv4)");
        EXPECT_EQ(k->bar().value(), c.bar);
        // Here the tag is the entry's id, whereas the character's own cards carry their seat
        // number.
        EXPECT_EQ(k->button().tag(), "77");
        EXPECT_EQ(k->button().caption(), "升级");
        EXPECT_FALSE(k->experience_text().exists());
        EXPECT_EQ(k->button().left(), 20 + 205);
        EXPECT_EQ(k->bar().top(), 30 + 20);
    }
}

TEST_F(SkillCards, AtOneHundredFiftyPercentACopyHasItsTemplatesSize) {
    enter(150);
    const character::SkillCard& k = card(6);
    struct Case {
        platform::Control copy;
        const char* name;
    };
    const Case cases[] = {{k.icon(), "图片框_技能_图标"},
                          {k.name(), "标签_技能_名称"},
                          {k.bar(), "进度条_技能_进度"},
                          {k.button(), "按钮_技能_按钮"},
                          {k.tp_text(), "透明标签_经验2"}};
    for (const Case& c : cases) {
        // Comparing against the template catches a size scaled twice: the button's 50 becomes 75
        // at 150 percent, and a second scaling would give 112.
        const platform::Control model = main.control(c.name);
        EXPECT_EQ(c.copy.width(), model.width()) << c.name;
        EXPECT_EQ(c.copy.height(), model.height()) << c.name;
        EXPECT_EQ(c.copy.font_size(), model.font_size()) << c.name;
    }
    EXPECT_EQ(k.button().width(), 75) << "50 designed, scaled once";
    // Card 6: column 2, row 2: dpi_scale(281) + dpi_scale(208), dpi_scale(59) + dpi_scale(4).
    EXPECT_EQ(k.button().left(), 421 + 312);
    // Row 2 starts at 11 + 48 = 59; scaled it is 88.5 and the half is dropped, as it is for 281,
    // which gives 421.
    EXPECT_EQ(k.button().top(), 88 + 6);
}

TEST_F(SkillCards, TheSkillButtonShowsItsSubPage) {
    enter();
    // Starting with the other page on show means the checks pass only if the click really
    // switches.
    main.control("图片框_内功").set_visible(true);
    main.control("图片框_技能").set_visible(false);
    click(main.button("按钮_人物技能"));
    EXPECT_TRUE(main.control("图片框_技能").visible());
    EXPECT_FALSE(main.control("图片框_内功").visible());
    EXPECT_FALSE(main.control("图片框_宝石").visible());
    EXPECT_FALSE(main.control("图片框_天书").visible());
    EXPECT_TRUE(skill_bodies().empty());
}

} // namespace
