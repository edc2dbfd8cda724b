// The character record and the displays it drives, on the road the program
// takes: entered through the demo world with every folder registered, then
// further "user" sections applied as answers carry them.

#include "character/character_panel.h"
#include "character/registration.h"
#include "character/user_section.h"
#include "combat/map_battle_panel.h"
#include "core/check_value.h"
#include "core/core_data.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_time.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/items.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each test calls enter() itself rather than from a SetUp, so that a test can first replace an
// answer the entry will read, as the one with the huge role name does.
class UserSection : public test_support::MainWindowRoad {
protected:
    UserSection() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Takes the inside of the "user" object as raw JSON and adds the braces round it, so text
    // values need their own quotes: "mail":0 is sent as {"b":1,"user":{"mail":0}}. Members left
    // out keep what earlier sections gave them, which is why the order of calls within a test
    // matters.
    void apply_user(const std::string& members) {
        core::apply_answer_sections(parse(R"({"b":1,"user":{)" + members + "}}"));
    }

    std::string button(const char* name) const { return main.button(name).caption(); }

    // Searches the whole log, so a single line noted at any moment since the log was last emptied
    // is enough for true.
    static bool has_stat_line() {
        return core::message_log_text().find(core::channel_prefix(core::kStatChangeChannel)) !=
               std::string::npos;
    }
};

TEST_F(UserSection, DemoRecordFillsTheTopBarAndTheCharacterPage) {
    enter();
    EXPECT_EQ(label("标签_姓名"), "甲");
    EXPECT_EQ(label("标签_等级"), "等级：3转120级");
    EXPECT_EQ(button("按钮7"), "转生") << "level 120 is the cap of the third rebirth";
    EXPECT_EQ(label("标签_职业"), "称谓：小有名气");
    EXPECT_EQ(label("标签_属性_气血"), "生命：3200");
    EXPECT_EQ(label("标签_属性_法力"), "法力：900");
    EXPECT_EQ(label("标签_属性_金币"), "金币：88888");
    EXPECT_EQ(label("标签_属性_元宝"), "元宝：1200");
    EXPECT_EQ(label("标签_属性_灵符"), "灵符：66");
    EXPECT_EQ(label("标签_属性_声望"), "声望：1500");
    EXPECT_EQ(label("标签_属性_战功"), "战功：5000");
    EXPECT_EQ(label("标签_属性_攻击"), "攻击：40 - 88");
    EXPECT_EQ(label("标签_属性_防御"), "防御：30 - 45");
    EXPECT_EQ(label("标签_属性_幸运值"), "幸运：+ 3");
    EXPECT_EQ(label("标签_属性_攻击20"), "超级会员");
    EXPECT_EQ(label("标签_属性_攻击43"), "交易权限：已拥有");
    EXPECT_TRUE(main.button("按钮101").visible());
    EXPECT_EQ(label("标签_邮箱数量"), "3");
    EXPECT_TRUE(main.label("标签_邮箱数量").visible());

    // The need comes from the function itself, so this part checks how the label and the bar use
    // it; the numbers of the formula have their own test further down.
    const std::int64_t need = character::experience_need(120);
    const std::int64_t exp = 123456;
    EXPECT_EQ(label("透明标签_经验"), std::to_string(exp) + "/" + std::to_string(need));
    // The share is worked out in floating point and then cut, not rounded, to a whole percent.
    EXPECT_EQ(main.progress_bar("进度条3").value(), static_cast<int>(static_cast<double>(exp) / need * 100));
    EXPECT_EQ(core::user_data().member("lvl").as_int64(), 120);
    EXPECT_FALSE(has_stat_line()) << "the first load notes no change";
}

// Changes are measured against the demo record. Life goes from 3200 to 3320 and gives +120, the
// lower defence from 30 to 25 and gives -5, while the upper defence is sent again as 45 and has no
// piece in the expected line.
TEST_F(UserSection, StatChangesMakeOneLineAndKeyBecomesTheToken) {
    enter();
    apply_user(R"("zhp":3320,"zd1":25,"zd2":45,"speed":100)");
    const std::string log = core::message_log_text();
    const std::string line = core::channel_prefix(11) + "<br><绿>气血:+120<br><红>前防御:-5<br>";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and the last place of the prefix are the same, so the changes of one section share
    // a line instead of taking one each. The search above would pass even with a second line.
    EXPECT_EQ(log.find(core::channel_prefix(11)), log.rfind(core::channel_prefix(11))) << "one line";
    EXPECT_EQ(label("标签_属性_防御"), "防御：25 - 45");

    // The key is used up on arrival: it must not stay in the record, yet the next request has to
    // be signed with it. The item list is loaded right afterwards so that the last body sent shows
    // the new token.
    apply_user(R"("key":"k7")");
    EXPECT_FALSE(core::user_data().has_member("key"));
    core::item_services().load_item_list(1, 0);
    EXPECT_EQ(bodies().back(),
              "m=item&a=loaditem&type=1&ku=0&md5=" + test_support::expected_check_value("k7", "k7"));
}

// The record outlives the answer it was read from: a member the server
// sends as a list or an object keeps its own bytes, not the answer.
TEST_F(UserSection, AKeptMemberHoldsNoPartOfTheAnswer) {
    enter();
    // Three shapes of nested value: a list, an object, and a list with an object inside it.
    const test_support::KeptMember kept[] = {
        {"name", R"(["甲","乙"])"},
        {"title", R"({"id":4,"name":"小有名气"})"},
        {"zhp", R"([3200,{"hp":1}])"},
    };
    test_support::apply_bulky_section("user", R"("lvl":120)", kept);
    test_support::expect_members_hold_only_themselves(core::user_data(), kept);
    EXPECT_LT(core::user_data().retained_bytes(), 65536u) << "the whole record";
    // Elements count from 1, so element 2 is the second of the two names.
    EXPECT_EQ(core::user_data().member("name").element(2).as_text(), "乙");
}

TEST_F(UserSection, SingleKeySectionsWriteTheirControls) {
    enter();
    struct Case {
        const char* members;
        const char* control;
        const char* caption;
        int visible; // -1: not checked
    };
    // The rows run in this order on one window and build on each other. Mail 0 hides the label and
    // mail 1 must bring it back; title 0 leaves the demo's title while 99 empties it; the dated
    // "xldate" comes before the empty one, which the clock check after the loop relies on. Mail is
    // capped, 150 showing as 99, and "cbexp" is grouped in fours from the right, 123456789
    // becoming 1,2345,6789.
    const Case cases[] = {
        {R"("mail":150)", "标签_邮箱数量", "99", 1},
        {R"("mail":0)", "标签_邮箱数量", "0", 0},
        {R"("mail":1)", "标签_邮箱数量", "1", 1},
        {R"("jy":2)", "标签_属性_攻击43", "交易权限：无", -1},
        {R"("jy":2)", "按钮101", "寄售(&S)", 0},
        {R"("jy":1)", "按钮225", "已开通交易权限", 1},
        {R"("title":0)", "标签_职业", "称谓：小有名气", -1},
        {R"("title":99)", "标签_职业", "称谓：", -1},
        {R"("title":3)", "标签_姓名46", "声名远扬", -1},
        {R"("item102":"无")", "标签_临时背包提示", "", 0},
        {R"("item102":"临时背包里有3件")", "标签_临时背包提示", "临时背包里有3件", 1},
        {R"("item102":"无")", "标签_临时背包提示", "", 0},
        {R"("vipdate":"")", "标签_属性_攻击33", "无", -1},
        {R"("mapboss":"4")", "按钮_挑战BOSS", "挑战BOSS(剩4)次", -1},
        {R"("exptwo":"35")", "标签_属性_攻击24", "35%", -1},
        {R"("cbexp":123456789)", "标签_属性_攻击23", "1,2345,6789", -1},
        {R"("jf":12)", "标签_姓名73", "12", -1},
        {R"("xldate":"2026-12-14 10:00:00")", "按钮147", "刷新修炼", -1},
        {R"("xldate":"")", "按钮147", "开始修炼", -1},
        {R"("w0":7)", "标签_属性_幸运值4", "巅峰点：7", -1},
    };
    for (const Case& c : cases) {
        apply_user(c.members);
        // The control is wrapped as a label whatever its kind, which serves for existence and
        // visibility. The caption of a button is read through the button accessor instead, chosen
        // by the start of the control's name.
        const platform::Label control(main.control(c.control));
        ASSERT_TRUE(control.exists()) << c.control;
        const std::string caption =
            std::string(c.control).starts_with("按钮") ? main.button(c.control).caption() : control.caption();
        EXPECT_EQ(caption, c.caption) << c.members;
        if (c.visible >= 0) {
            EXPECT_EQ(control.visible(), c.visible == 1) << c.members;
        }
    }
    EXPECT_EQ(main.timer("时钟_五行").period(), 0) << "the empty date stopped the clock it started";
    // With the right granted the button can no longer be pressed, and taking the right away must
    // enable it again, so both directions are tried.
    apply_user(R"("jy":1)");
    EXPECT_TRUE(main.button("按钮225").disabled());
    apply_user(R"("jy":0)");
    EXPECT_FALSE(main.button("按钮225").disabled());
    // These keys act once and leave no member behind. "jf" and "item102" were applied by rows
    // above and changed their labels there, so their absence here does not mean they were ignored.
    for (const char* never_kept : {"key", "severtime", "jf", "redbagon", "item102"}) {
        EXPECT_FALSE(core::user_data().has_member(never_kept)) << never_kept;
    }
}

TEST_F(UserSection, LootFiltersTickAndShowTheirThresholds) {
    enter();
    struct Case {
        const char* members;
        const char* box;
        const char* edit;
        bool ticked;
        const char* text;
    };
    // "set_fujia" counts in tenths, so 15 shows as 1.5 and the text "20" as 2 without a decimal,
    // while "set_xishu" shows its number unchanged. Zero and negative values untick the box, and
    // the negative one shows 0 rather than -3.
    const Case cases[] = {
        {R"("set_fujia":0)", "选择框_设置过滤附加", "编辑框_设置附加", false, "0"},
        {R"("set_fujia":15)", "选择框_设置过滤附加", "编辑框_设置附加", true, "1.5"},
        {R"("set_fujia":"20")", "选择框_设置过滤附加", "编辑框_设置附加", true, "2"},
        {R"("set_xishu":8)", "选择框_设置过滤系数", "编辑框_设置系数", true, "8"},
        {R"("set_xingyun":-3)", "选择框_设置过滤幸运", "编辑框_设置幸运", false, "0"},
    };
    for (const Case& c : cases) {
        apply_user(c.members);
        EXPECT_EQ(main.check_box(c.box).checked(), c.ticked) << c.members;
        EXPECT_EQ(main.edit_box(c.edit).text(), c.text) << c.members;
    }
}

TEST_F(UserSection, MapShowsTheIdleExperienceOfTheNextMapOrTheLast) {
    enter();
    const core::JsonValue& maps = core::core_data_tables().map_table;
    // With more than two maps the first row and the one for the last map but one are different
    // cases.
    ASSERT_GT(maps.count(), 2);
    const auto exp_of = [&](int n) { return maps.element(n).member("exp").as_text(); };
    struct Case {
        int map;
        int shown;
    };
    // Map n shows the experience of map n + 1: map 1 shows that of map 2, and the last but one
    // that of the last. The last map has no successor and shows its own, and a number far past the
    // table, 500, falls back to the last row too.
    const Case cases[] = {
        {1, 2}, {maps.count() - 1, maps.count()}, {maps.count(), maps.count()}, {500, maps.count()}};
    std::vector<std::int64_t> opened;
    // The panel's slot is replaced by a recorder, which shows what the record passes on without a
    // look at the panel.
    core::combat_services().map_battle_panel.set_highest_open_map.set(
        [&](std::int64_t map) { opened.push_back(map); });
    for (const Case& c : cases) {
        apply_user("\"map\":" + std::to_string(c.map));
        EXPECT_EQ(label("标签_属性_攻击31"), exp_of(c.shown)) << c.map;
        // The panel is given the number as it was sent, 500 included; the fallback to the last map
        // concerns the label alone.
        EXPECT_EQ(opened.back(), c.map);
    }
}

TEST_F(UserSection, CombatPanelsHearTheirKeysInOrder) {
    enter();
    std::vector<std::string> calls;
    // Starts at a value far from the expected 600, so the check below also fails if the state call
    // never comes.
    double offset_at_state = -1;
    auto& combat = core::combat_services();
    combat.map_battle_panel.set_hunting_start_time.set(
        [&](const std::string& text) { calls.push_back("start " + text); });
    combat.map_battle_panel.set_hunting_map.set(
        [&](std::int64_t map) { calls.push_back("map " + std::to_string(map)); });
    // Notes the clock offset at the moment of the call. Looking at it after the section would not
    // show whether it was set before or after the hunting calls.
    combat.map_battle_panel.set_battle_state.set([&](int state) {
        calls.push_back("state " + std::to_string(state));
        offset_at_state = core::globals().server_clock_offset;
    });
    combat.map_battle_panel.set_idle_hours_cap.set(
        [&](std::int64_t hours) { calls.push_back("cap " + std::to_string(hours)); });
    combat.map_battle_panel.set_hero_hp.set(
        [&](std::int64_t hp) { calls.push_back("hp " + std::to_string(hp)); });
    combat.illusion_realm_panel.set_own_hp.set(
        [&](double hp) { calls.push_back("realm " + std::to_string(hp)); });
    combat.world_boss_panel.set_own_hp.set([&](double hp) { calls.push_back("boss " + std::to_string(hp)); });

    // Ten minutes ahead of the local clock.
    const std::time_t ahead = static_cast<std::time_t>(core::local_time_now() + 600);
    std::tm local{};
    localtime_r(&ahead, &local);
    char server_time[32];
    std::strftime(server_time, sizeof server_time, "%Y-%m-%d %H:%M:%S", &local);
    // The members stand in a different order from the calls expected: "guaji" comes first in the
    // text but its state call last, and "severtime" comes last but must take effect before them.
    // The order therefore has to come from the code that applies the section, not from the answer.
    apply_user(std::string(R"("guaji":1,"guajimap":4,"guajitime":"2026-12-14 09:00:00","severtime":")") +
               server_time + "\"");
    const std::vector<std::string> hunting = {"start 2026-12-14 09:00:00", "map 4", "state 1"};
    EXPECT_EQ(calls, hunting);
    // The tolerance of two seconds covers the fraction lost when the time is written as text and
    // the time that passes before it is read.
    EXPECT_NEAR(offset_at_state, 600, 2) << "the offset is set before the hunting calls";

    // An unreadable time leaves the offset as it was.
    const double before = core::globals().server_clock_offset;
    // An empty text, one without a date, month 13, the 31st of February, and hour 25 without
    // seconds. The comparison is exact because the offset must not be written at all.
    for (const char* broken : {"", "abc", "2026-13-01 00:00:00", "2026-02-31 10:00:00", "2026-12-14 25:00"}) {
        apply_user(std::string(R"("severtime":")") + broken + "\"");
        EXPECT_EQ(core::globals().server_clock_offset, before) << broken;
    }

    // The two "vipguaji" sections lead to one call, with 0, so -1 never reaches the panel as a
    // number of hours. Life sent as text is read as a number and goes to three panels, the hero's
    // first; the other two take a double, hence the six decimals.
    calls.clear();
    apply_user(R"("vipguaji":-1)");
    apply_user(R"("vipguaji":0)");
    apply_user(R"("zhp":"5000")");
    const std::vector<std::string> rest = {"cap 0", "hp 5000", "realm 5000.000000", "boss 5000.000000"};
    EXPECT_EQ(calls, rest);
}

TEST_F(UserSection, LevelUpCaptionFollowsLevelRebirthsAndTribulations) {
    enter();
    struct Case {
        int lvl;
        int met;
        int dj;
        const char* caption;
    };
    // The rows for fewer than ten rebirths fit a cap of 60 + 20 x "met": 60, 80 for one, 240 for
    // nine. The level must equal the cap, since 61 says 升级 again. At ten rebirths "dj" moves the
    // stop, 500 with none and 600 with one, and 500 with one is an ordinary level. The last row
    // shows that "dj" has no say before that.
    const Case cases[] = {
        {60, 0, 0, "升级"},   {60, 0, 0, "转生"},   {61, 0, 0, "升级"},   {240, 9, 0, "转生"},
        {500, 10, 0, "渡劫"}, {500, 10, 1, "升级"}, {600, 10, 1, "渡劫"}, {80, 1, 5, "转生"},
    };
    bool first = true;
    for (const Case& c : cases) {
        // The first row only sets the level: "met" still 3 says "升级".
        if (first) {
            apply_user(R"("lvl":60)");
            EXPECT_EQ(button("按钮7"), c.caption);
            first = false;
            continue;
        }
        // All three members are sent together, so no row depends on what the one before it left in
        // the record.
        apply_user("\"lvl\":" + std::to_string(c.lvl) + ",\"met\":" + std::to_string(c.met) +
                   ",\"dj\":" + std::to_string(c.dj));
        EXPECT_EQ(button("按钮7"), c.caption) << c.lvl << "/" << c.met << "/" << c.dj;
    }
    EXPECT_TRUE(main.button("按钮_巅峰").visible()) << "seen as a peak character";
    // Going back below the peak resets the floors allowed to 0 but leaves the peak button showing,
    // so the button records that the window has once seen such a character, not what the present
    // one is.
    apply_user(R"("met":2,"lvl":50)");
    EXPECT_TRUE(main.button("按钮_巅峰").visible()) << "nothing hides it again";
    EXPECT_EQ(label("标签_幻境次数1"), "允许挑战层数：0");
    apply_user(R"("met":12,"lvl":520)");
    EXPECT_EQ(label("标签_幻境次数1"), "允许挑战层数：620层");
    // A peak character's level line drops the count of rebirths, which the demo character's 3转120级
    // has.
    EXPECT_EQ(label("标签_等级"), "等级：巅峰520级");
}

TEST(ExperienceNeed, FormulaAndLevelsBelowOne) {
    struct Case {
        int level;
        std::int64_t need;
    };
    // Levels below 1 count as level 1 and need 720. The smallest int is among them because
    // subtracting 1 from it in int would overflow. At the other end the result stops at the
    // largest 64-bit value instead of wrapping round to a negative need.
    const Case cases[] = {{1, 720},
                          {2, 756},
                          {3, 882},
                          {10, 17063},
                          {0, 720},
                          {-5, 720},
                          {std::numeric_limits<int>::min(), 720},
                          {std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max()}};
    for (const Case& c : cases) {
        EXPECT_EQ(character::experience_need(c.level), c.need) << c.level;
    }
}

TEST_F(UserSection, ExperienceTextSwitchesToPercentBeyondSeventeenBytes) {
    enter();
    struct Case {
        const char* members;
        const char* text;
        int bar;
    };
    // Level 10 needs 17063 (5 bytes); 2.2e12 needs 13 digits.
    const Case cases[] = {
        {R"("lvl":10,"exp":500)", "500/17063", 2},
        {R"("lvl":10,"exp":17063)", "17063/17063", 100},
        {R"("lvl":10,"exp":"-17063")", "-17063/17063", -100},
        // 12 + 5 = 17 bytes: still the two numbers.
        {R"("lvl":10,"exp":100000000000)", "100000000000/17063", std::numeric_limits<int>::max()},
        // 13 + 5 = 18 bytes: the percent, four decimals of the share.
        {R"("lvl":10,"exp":1000000000000)", "5860634120.61%", std::numeric_limits<int>::max()},
        {R"("lvl":0,"exp":360)", "360/720", 50},
    };
    for (const Case& c : cases) {
        apply_user(c.members);
        EXPECT_EQ(label("透明标签_经验"), c.text) << c.members;
        // The table holds the percent before it is limited; the control shows 0 for -100 and 100
        // for the huge values, while the text keeps the sign and the full size.
        EXPECT_EQ(main.progress_bar("进度条3").value(), std::clamp(c.bar, 0, 100)) << c.members;
    }
    // The tip is read after the loop and so describes the last row: 360 of the 720 needed.
    EXPECT_EQ(main.balloon_tip("汽球提示框1").tip(main.label("透明标签_经验")),
              "<font color=yellow>当前经验：360</font><br><br><font color=yellow>需要经验：720");
}

TEST_F(UserSection, MemberRankCaptionAndPictures) {
    enter();
    struct Case {
        int vip;
        const char* caption;
    };
    // Ranks outside 1 to 3, on either side, are shown as an ordinary player.
    const Case cases[] = {{0, "玩家"},     {-1, "玩家"},    {1, "会员"},
                          {2, "超级会员"}, {3, "至尊会员"}, {4, "玩家"}};
    for (const Case& c : cases) {
        apply_user("\"vip\":" + std::to_string(c.vip));
        EXPECT_EQ(label("标签_属性_攻击20"), c.caption) << c.vip;
    }
    // Without "map" in the record the idle experience label keeps its text.
    main.label("标签_属性_攻击31").set_caption("x");
    core::reset_services();
    // Only the character folder is registered again after the reset, so the call that follows has
    // to manage with what that folder provides.
    character::register_with_core();
    core::character_services().show_member_rank(0);
    EXPECT_EQ(label("标签_属性_攻击20"), "玩家");
    EXPECT_EQ(label("标签_属性_攻击31"), "x");
}

TEST(StatChange, PiecesAndSaturation) {
    const auto v = [](const char* text) {
        bool ok = false;
        std::string error;
        // A bare value is no answer: read it as the element of an array.
        return core::JsonCodec().parse("[" + std::string(text) + "]", ok, error).element(1);
    };
    struct Case {
        const char* old_value;
        const char* new_value;
        const char* piece;
    };
    // An old value of null gives no piece, which is what keeps a first load silent. Numbers sent
    // as text are compared as numbers. In the last two rows the difference is 18000000000000000000
    // either way, too big for a signed 64-bit integer, and the piece stops at the limits of a
    // 32-bit one.
    const Case cases[] = {
        {"null", "100", ""},
        {"100", "100", ""},
        {"100", "220", "<br><绿>气血:+120"},
        {"30", "25", "<br><红>气血:-5"},
        {"\"30\"", "\"31\"", "<br><绿>气血:+1"},
        {"-9000000000000000000", "9000000000000000000", "<br><绿>气血:+2147483647"},
        {"9000000000000000000", "-9000000000000000000", "<br><红>气血:-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character::format_stat_change("气血", v(c.old_value), v(c.new_value)), c.piece)
            << c.old_value << " -> " << c.new_value;
    }
}

// A role name of megabytes, at entering and renamed later: the hero's plate
// shows its start, each of the seven canvas objects of its outlined name
// keeps no more than a line of the screen could draw, and the name reads
// back whole where the program reads it.
TEST_F(UserSection, AHugeNameOnTheHerosPlateIsKeptWholeOnceAndDrawnOnlyAsFarAsItShows) {
    std::string entered;
    std::string renamed;
    // The loop runs 2097152 times and each character takes three bytes in UTF-8, so either name is
    // about 6 MB.
    for (int i = 0; i < (2 << 20); ++i) {
        entered += "甲";
        renamed += "乙";
    }
    // Has to be set before enter(), which asks for this record.
    server.on_action("user", "load",
                     test_support::Reply(R"({"b":1,"t":"","user":{"id":1001,"name":")" + entered + "\"}}"));
    enter();
    // Far more than any screen's line shows at a pixel a character.
    constexpr std::size_t kLineBytes = 64 * 1024;
    // The same checks run twice: first for the name the entry brought, then after a section has
    // renamed the character, when nothing of the old name may remain.
    for (const std::string* name : {&entered, &renamed}) {
        if (name == &renamed) {
            apply_user(R"("name":")" + renamed + "\"");
        }
        SCOPED_TRACE(name == &entered ? "entered" : "renamed");
        const combat::MapBattlePanel& panel = combat::map_battle_panel();
        const auto& label = panel.hero().name();
        const platform::SpriteCanvas& canvas = label.canvas();
        // The ids of the canvas objects that together draw the outlined name; each is checked by
        // itself, as each holds its own text.
        for (const int id : label.copies()) {
            const auto object = canvas.object_state(id);
            ASSERT_TRUE(object.has_value());
            ASSERT_TRUE(object->is_text);
            EXPECT_LE(object->text.size(), kLineBytes);
            EXPECT_EQ(name->compare(0, object->text.size(), object->text), 0) << "the start of the name";
            EXPECT_EQ(object->width, canvas.widget()->width()) << "drawn across the whole canvas";
        }
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both names, megabytes of them,
        // on a failure.
        EXPECT_TRUE(label.text() == *name);
        EXPECT_TRUE(panel.hero_name() == *name) << "the name of the fight lines";
        EXPECT_TRUE(core::user_data().member("name").as_text() == *name);
    }
}

} // namespace
