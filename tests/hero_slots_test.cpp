// The hero slots on the entered main window: slot captions and the active
// slot from the user section, the avatar and doll ground of the active hero,
// switching with its reloads in order, the level gates of empty slots, the
// creation frame's radio buttons and request, and deletion behind the fight
// guard and a confirmation.
#include "character/hero_slots_panel.h"
#include "core/game_request.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/items.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

// Drives the hero slots through the entered main window. A test adds its own answers first, calls
// enter(), then clicks or applies user sections, and reads the results from the sent request
// bodies, the log and the recorded calls.
class HeroSlots : public test_support::MainWindowRoad {
protected:
    HeroSlots() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Rules added before this call answer ahead of the demo world; the
    // fight pages' avatars are recorded from the start.
    void enter() {
        auto& combat = core::combat_services();
        combat.illusion_realm_panel.set_avatar.set(
            [this](int p) { calls.push_back("realm " + std::to_string(p)); });
        combat.world_boss_panel.set_avatar.set(
            [this](int p) { calls.push_back("boss " + std::to_string(p)); });
        combat.escort_panel.set_avatar.set([this](int p) { calls.push_back("escort " + std::to_string(p)); });
        combat.boss_home_panel.set_avatar.set(
            [this](int p) { calls.push_back("home " + std::to_string(p)); });
        // Cut to a whole number because to_string of a double would write 3200.000000.
        combat.boss_home_panel.set_own_hp.set(
            [this](double hp) { calls.push_back("home hp " + std::to_string(static_cast<int>(hp))); });
        combat.secret_realm_panel.set_avatar.set(
            [this](int p) { calls.push_back("secret " + std::to_string(p)); });
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        // Forgets the requests of entering, so the bodies a test reads are its own. The recorded
        // calls are kept, as the first test checks those made while entering.
        server.clear_requests();
    }

    // Takes the inside of a JSON object and applies it as the user section of an accepted answer.
    // Sections add up: a member that is not named keeps the value it had before.
    void apply_user(const std::string& members) {
        core::apply_answer_sections(parse(R"({"b":1,"user":{)" + members + "}}"));
    }

    void right_click(const char* name) const { pointer_up(name, 5, 5, Qt::RightButton); }

    std::string caption(int slot) const { return main.button("按钮_职业" + std::to_string(slot)).caption(); }
    bool disabled(int slot) const { return main.button("按钮_职业" + std::to_string(slot)).disabled(); }
    bool frame_shown() const { return main.control("图片框_创建英雄").visible(); }
    bool pressed(const char* name) const { return main.picture_button(name).pressed(); }
    // Searches the whole log, older lines included. Where the same line could have been logged
    // before, a test has to search from an earlier length instead.
    static bool logged(const std::string& line) {
        return core::message_log_text().find(line) != std::string::npos;
    }

    std::vector<std::string> calls;
};

TEST_F(HeroSlots, EnteringShowsTheSlotsTheActiveHeroAndItsPictures) {
    enter();
    EXPECT_EQ(caption(1), "战士(♂)");
    EXPECT_EQ(caption(2), "创建");
    EXPECT_EQ(caption(3), "法师(♀)");
    EXPECT_TRUE(disabled(1)) << "the active hero's own slot";
    EXPECT_FALSE(disabled(2));
    EXPECT_FALSE(disabled(3));
    // The comparison fixes the order of the calls as well as their values; the own HP comes
    // straight after the avatar of the same panel.
    const std::vector<std::string> avatar = {"realm 47", "boss 47",      "escort 47",
                                             "home 47",  "home hp 3200", "secret 47"};
    EXPECT_EQ(calls, avatar);
    EXPECT_TRUE(platform::SpriteCanvas(main.control("动画框_纸娃娃")).has_background_picture());
    EXPECT_FALSE(frame_shown());
}

TEST_F(HeroSlots, CaptionsNeedAJobAndASexTheTablesKnow) {
    enter();
    struct Case {
        const char* members;
        const char* caption;
    };
    // The cases build on each other. Job 2 alone has no sex yet and stays 创建; adding sex 2 gives
    // 法师(♀). Job 7 and sex 3 are in no table. The sixth case sends just sex 2 and gets 战士(♀),
    // because job 1 is left from the case before.
    const Case cases[] = {
        {R"("job2":2)", "创建"}, {R"("sex2":2)", "法师(♀)"},       {R"("job2":3,"sex2":1)", "道士(♂)"},
        {R"("job2":7)", "创建"}, {R"("job2":1,"sex2":3)", "创建"}, {R"("sex2":2)", "战士(♀)"},
        {R"("job2":0)", "创建"},
    };
    for (const Case& c : cases) {
        apply_user(c.members);
        EXPECT_EQ(caption(2), c.caption) << c.members;
    }
    // The cases touched the second slot alone, so the first must still read as it did on entering.
    EXPECT_EQ(caption(1), "战士(♂)");
}

TEST_F(HeroSlots, ActiveSlotDisablesItsOwnButtonOnly) {
    enter();
    // Slot 1 was disabled on entering, so the change has to enable the old button as well as
    // disable the new one.
    apply_user(R"("jobset":2)");
    EXPECT_EQ((std::vector<bool>{disabled(1), disabled(2), disabled(3)}),
              (std::vector<bool>{false, true, false}));
    apply_user(R"("jobset":5)");
    EXPECT_EQ((std::vector<bool>{disabled(1), disabled(2), disabled(3)}),
              (std::vector<bool>{false, true, false}))
        << "a slot number out of range is only stored";
}

TEST_F(HeroSlots, AvatarFollowsJobAndSexAndAnUnknownJobKeepsThePictures) {
    enter();
    struct Case {
        const char* members;
        std::vector<std::string> calls;
    };
    // An avatar needs a known job: job 4 sends the HP and no picture. A sex of 9 is not refused;
    // with job 1 it gives 48, where the male hero of the same job had 47 on entering.
    const Case cases[] = {
        {R"("job":2,"sex":2,"zhp":10)",
         {"realm 44", "boss 44", "escort 44", "home 44", "home hp 10", "secret 44"}},
        {R"("job":3,"sex":1,"zhp":11)",
         {"realm 45", "boss 45", "escort 45", "home 45", "home hp 11", "secret 45"}},
        {R"("job":1,"sex":9,"zhp":12)",
         {"realm 48", "boss 48", "escort 48", "home 48", "home hp 12", "secret 48"}},
        {R"("job":4,"sex":1,"zhp":13)", {"home hp 13"}},
    };
    for (const Case& c : cases) {
        apply_user(c.members);
        // Emptied after the section is applied, so that what remains comes from the explicit
        // refresh below.
        calls.clear();
        core::character_services().hero_slots_panel.refresh_hero_avatar();
        EXPECT_EQ(calls, c.calls) << c.members;
    }
    // The job is reported as the server gave it, even though no picture belongs to it.
    EXPECT_EQ(core::character_services().hero_slots_panel.get_hero_job(), 4);
}

TEST_F(HeroSlots, SwitchAppliesTheAnswerThenReloadsDollAndGemsInOrder) {
    enter();
    std::vector<std::string> order;
    auto& items = core::item_services();
    // Both recorders note how many requests had gone out when they were called. That ties the
    // clearing to the reloads: the doll is emptied after the switch is answered and before its
    // items are asked for, the gems between the two item requests.
    items.equipment_doll.clear.set(
        [&] { order.push_back("doll cleared after " + std::to_string(bodies().size())); });
    items.gem_seat_panel.clear.set([&](int count) {
        order.push_back("gems " + std::to_string(count) + " after " + std::to_string(bodies().size()));
    });
    calls.clear();

    click(main.button("按钮_职业3"));
    const std::vector<std::string> requests = {"m=user&a=jobset&id=3&md5=tok",
                                               "m=item&a=loaditem&type=3&ku=0&md5=tok",
                                               "m=item&a=loaditem&type=4&ku=0&md5=tok"};
    EXPECT_EQ(bodies(), requests);
    EXPECT_EQ(order, (std::vector<std::string>{"doll cleared after 1", "gems 0 after 2"}))
        << "every gem seat is emptied, not only the first twenty";
    EXPECT_TRUE(logged(core::channel_prefix(7) + "<黄>已切换到第三位英雄。<br>"));
    // The third hero is a 法师(♀), job 2 and sex 2, hence picture 44; the HP and the level checked
    // below come from the answer to the switch.
    EXPECT_EQ(calls, (std::vector<std::string>{"realm 44", "boss 44", "escort 44", "home 44", "home hp 860",
                                               "secret 44"}));
    EXPECT_TRUE(disabled(3));
    EXPECT_FALSE(disabled(1));
    EXPECT_EQ(core::user_data().member("lvl").as_int64(), 45);
}

TEST_F(HeroSlots, FailedOrEmptyAnswersOfASwitch) {
    // Added before entering, so they answer ahead of the demo world, and used up in this order:
    // the first click is refused, the second accepted with an empty message.
    server.on_action_once("user", "jobset", Reply(R"({"b":0,"t":"切换失败"})"));
    server.on_action_once("user", "jobset", Reply(R"({"b":1,"t":""})"));
    enter();
    calls.clear();
    click(main.button("按钮_职业3"));
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=user&a=jobset&id=3&md5=tok"}) << "nothing reloads";
    EXPECT_TRUE(calls.empty());

    server.clear_requests();
    // The refusal left slot 3 inactive and its button enabled, so it can be clicked again. This
    // time the switch counts, and both item reloads follow it, which makes three requests.
    click(main.button("按钮_职业3"));
    EXPECT_EQ(bodies().size(), 3U);
    EXPECT_TRUE(logged(core::channel_prefix(7) + "<br>")) << "an empty message is logged too";
}

TEST_F(HeroSlots, EmptySlotsAskForALevelWhateverTheRebirths) {
    enter();
    apply_user(R"("job1":0,"sex1":0)");
    struct Case {
        int slot;
        int lvl;
        const char* refusal; // nullptr: the creation frame opens
    };
    // Both sides of each gate: 9 and 10 for the second slot, 19 and 20 for the third. The first
    // slot has no gate and opens at level 1.
    const Case cases[] = {
        {2, 9, "开启第二位英雄需要等级10级和10元宝！"},
        {2, 10, nullptr},
        {3, 19, "开启第三位英雄需要等级20级和20元宝！"},
        {3, 20, nullptr},
        {1, 1, nullptr},
    };
    // Empties the third slot too. The met of 5 holds through all the cases, and levels 9 and 19
    // are refused all the same.
    apply_user(R"("job3":0,"met":5)");
    for (const Case& c : cases) {
        // Puts slot and level into one number for the failure message: slot 2 at level 9 shows as
        // 209.
        SCOPED_TRACE(c.slot * 100 + c.lvl);
        // A frame left open by the case before would pass for one opened by this click.
        main.control("图片框_创建英雄").set_visible(false);
        // The active slot's own button takes no click.
        apply_user("\"lvl\":" + std::to_string(c.lvl) + ",\"jobset\":" + (c.slot == 1 ? "2" : "1"));
        // The length of the log before the click; the refusal has to appear after it, so an older
        // line cannot satisfy the check.
        const std::string before = core::message_log_text();
        click(main.button("按钮_职业" + std::to_string(c.slot)));
        EXPECT_TRUE(bodies().empty());
        EXPECT_EQ(frame_shown(), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_NE(core::message_log_text().find(core::channel_prefix(7) + c.refusal, before.size()),
                      std::string::npos);
        } else {
            EXPECT_EQ(character::hero_slots_panel().slot_being_created(), c.slot);
        }
    }
}

TEST_F(HeroSlots, CreationWithDefaultsAndWithAChoice) {
    enter();
    click(main.button("按钮1"));
    EXPECT_TRUE(bodies().empty()) << "no slot is being created yet";

    click(main.button("按钮_职业2"));
    ASSERT_TRUE(frame_shown());
    click(main.button("按钮8"));
    EXPECT_FALSE(frame_shown());
    EXPECT_TRUE(bodies().empty()) << "cancel sends nothing";

    // Opening and confirming without touching the picture buttons sends job 1 and sex 1, also
    // after a cancelled try.
    click(main.button("按钮_职业2"));
    click(main.button("按钮1"));
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=user&a=newjob&id=2&job=1&sex=1&md5=tok"});
    EXPECT_FALSE(frame_shown());
    EXPECT_EQ(caption(2), "战士(♂)");
    EXPECT_FALSE(main.button("按钮1").disabled());

    // The picture buttons act as two radio groups; a click on the chosen
    // one leaves it chosen.
    apply_user(R"("job2":0)");
    // The slot must be empty again here, since the button of a filled slot switches heroes instead
    // of opening the frame.
    click(main.button("按钮_职业2"));
    click(main.control("图形按钮3"));
    EXPECT_FALSE(pressed("图形按钮1"));
    EXPECT_FALSE(pressed("图形按钮2"));
    EXPECT_TRUE(pressed("图形按钮3"));
    click(main.control("图形按钮3"));
    EXPECT_TRUE(pressed("图形按钮3"));
    // The second group is separate from the first: choosing here must not undo the job chosen
    // above, and the request below carries both, job 3 and sex 2.
    click(main.control("图形按钮5"));
    EXPECT_FALSE(pressed("图形按钮4"));
    EXPECT_TRUE(pressed("图形按钮5"));
    // Drops the first creation, so the comparison sees the second request alone.
    server.clear_requests();
    click(main.button("按钮1"));
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=user&a=newjob&id=2&job=3&sex=2&md5=tok"});
    EXPECT_EQ(caption(2), "道士(♀)");
}

TEST_F(HeroSlots, TheCreationFrameHidesTheStatsPaneWhileShown) {
    enter();
    click(main.button("按钮_职业2"));
    ASSERT_TRUE(frame_shown());
    const platform::Control frame = main.control("图片框_创建英雄");
    // Where each stat's text starts, below the frame's top.
    for (const char* name :
         {"标签_属性_魔法", "标签_属性_道术", "标签_属性_防御", "标签_属性_魔防", "标签_属性_幸运值"}) {
        const platform::Control stat = main.control(name);
        // Tests a point one pixel in from the stat's left edge at half its height, where the text
        // begins. A frame that is too narrow or set too far right would leave that point showing.
        EXPECT_TRUE(covers(frame, stat, 1, stat.height() / 2)) << name;
    }
    // The slot buttons from the frame's left edge to their right ends.
    const platform::Control last = main.control("按钮_职业3");
    // Two pixels short of the button's width is still inside it, close to its right end.
    EXPECT_TRUE(covers(frame, last, last.width() - 2, last.height() / 2));
    EXPECT_TRUE(covers(frame, main.control("按钮_职业1"), last.width() / 2, last.height() / 2));
}

TEST_F(HeroSlots, DeletionAsksFirstAndNeverDuringAFight) {
    enter();
    // The guard asks through a lambda that holds this variable by reference, so changing it later
    // ends the fight without setting the service again.
    int state = 2;
    core::combat_services().map_battle_panel.battle_state.set([&] { return state; });
    right_click("按钮_职业3");
    EXPECT_TRUE(bodies().empty());
    EXPECT_TRUE(logged(core::channel_prefix(7) + "战斗结束后再点。<br>"));
    EXPECT_TRUE(notices.empty()) << "no confirmation during a fight";

    state = 0;
    right_click("按钮_职业3");
    // The list holds one question, so the click during the fight added none. Confirmation boxes
    // are answered with no until confirm_boxes is set, which is why nothing is sent yet.
    EXPECT_EQ(notices, std::vector<std::string>{"确定删除角色需？"});
    EXPECT_TRUE(bodies().empty()) << "cancelled";

    confirm_boxes = true;
    right_click("按钮_职业3");
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=user&a=deljob&id=3&md5=tok"});
    // The caption falls back to 创建 once the answer is applied, so the slot counts as empty and can
    // be used for a new hero.
    EXPECT_EQ(caption(3), "创建");
    EXPECT_TRUE(logged(core::channel_prefix(7) + "<黄>英雄已删除。<br>"));
}

} // namespace
