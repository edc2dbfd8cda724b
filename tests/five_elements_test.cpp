// Five-element cultivation on the entered main window: the rows, bonuses and
// materials the entering answers fill, the radar drawn only when a level
// changes, the drawn bars, the row and cultivation requests, and the clock.
#include "character/five_elements_panel.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_time.h"
#include "core/text_format.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Points = std::vector<std::pair<int, int>>;

TEST(FiveElementsBonus, AddsATenthOfEachLevelFromTen) {
    // The values fit a sum in which level i adds i / 10 in whole numbers, but at least 1: levels 1
    // to 19 add 1 each, 20 to 29 add 2 each and 30 adds 3, so level 30 gives 19 + 20 + 3 = 42. A
    // negative level gives 0.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},   {1, 1},   {9, 9},   {10, 10},
                                                           {19, 19}, {20, 21}, {30, 42}, {-3, 0}};
    for (const auto& [lvl, bonus] : cases) {
        EXPECT_EQ(character::five_elements_bonus(lvl), bonus) << lvl;
    }
    // At 2^40 the sum would be near 2^80 / 20, far past 64 bits, so the result stops at the
    // largest value. Adding level by level would take about 10^12 steps.
    EXPECT_EQ(character::five_elements_bonus(std::int64_t{1} << 40), std::numeric_limits<std::int64_t>::max())
        << "a level far out of range neither loops nor wraps";
}

TEST(FiveElementsRadar, PlacesEachLevelOnItsSpokeOfThePentagon) {
    struct Case {
        std::array<std::int64_t, 5> levels;
        Points points;
    };
    // The points run clockwise from the top, and the largest level gets the full radius. With
    // levels 4 and 2 the second spoke is 50 long: 226 + 50 x sin 72° = 273.55 and 207 - 50 x cos
    // 72° = 191.55, cut to (273, 191). All zeros must give the centre, as there is no largest
    // level to divide by.
    const Case cases[] = {
        {{1, 0, 0, 0, 0}, {{226, 107}, {226, 207}, {226, 207}, {226, 207}, {226, 207}}},
        {{10, 10, 10, 10, 10}, {{226, 107}, {321, 176}, {284, 287}, {167, 287}, {130, 176}}},
        {{0, 0, 0, 0, 0}, {{226, 207}, {226, 207}, {226, 207}, {226, 207}, {226, 207}}},
        {{4, 2, 0, 0, 0}, {{226, 107}, {273, 191}, {226, 207}, {226, 207}, {226, 207}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character::five_elements_radar(c.levels, 226, 207, 100), c.points) << c.levels[0];
    }
}

class FiveElements : public test_support::MainWindowRoad {
protected:
    FiveElements() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void enter() {
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        // With the requests of entering dropped, bodies() holds just what a test's own clicks
        // send.
        server.clear_requests();
    }

    static character::FiveElementsPanel& panel() { return character::five_elements_panel(); }

    // Drawn pixels inside the radar's square.
    static int radar_pixels() {
        const platform::SpriteCanvas& canvas = panel().canvas();
        int drawn = 0;
        for (int x = 120; x < 330; ++x) {
            for (int y = 90; y < 300; ++y) {
                // A pixel without a value has nothing drawn on it, so a cleared square counts 0.
                // The loops cover the same 210 x 210 square that the redraw test clears.
                drawn += canvas.surface_pixel(x, y).has_value() ? 1 : 0;
            }
        }
        return drawn;
    }

    static std::string local_time_text(std::int64_t seconds) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm parts{};
        // Local time rather than UTC, so that the text names the same moment when "xldate" is read
        // as local time.
        localtime_r(&t, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
        return text;
    }
};

TEST_F(FiveElements, EnteringFillsTheRowsTheirMaterialsAndTheRadar) {
    enter();
    struct Case {
        int row;
        const char* name;
        const char* experience;
        const char* bonus;
        std::int64_t id;
    };
    // The second experience figure fits lvl x lvl x 25 + 100: level 12 gives 3600 + 100 = 3700.
    // Rows 2 and 5 stand exactly at theirs and keep their level. The ids 109 to 113 come back in
    // the requests of the row buttons.
    const Case cases[] = {
        {1, "金之心法(Lv:12)", "1800/3700", "攻击：+12", 109},
        {2, "木之心法(Lv:8)", "1700/1700", "魔法：+8", 110},
        {3, "水之心法(Lv:20)", "300/10100", "道术：+21", 111},
        {4, "火之心法(Lv:5)", "700/725", "防御：+5", 112},
        {5, "土之心法(Lv:15)", "5725/5725", "魔防：+15", 113},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel().name_label(c.row).text(), c.name);
        EXPECT_EQ(panel().experience_label(c.row).text(), c.experience);
        EXPECT_EQ(panel().bonus_label(c.row).text(), c.bonus);
        EXPECT_EQ(panel().skill_id(c.row), c.id);
        const core::ItemCell& cell = panel().material_cell(c.row);
        EXPECT_EQ(cell.cell_id(), 1300 + c.row);
        EXPECT_EQ(cell.record().member("itemid").as_int64(), 490 + c.row);
        EXPECT_EQ(cell.item_template().member("id").as_int64(), 490 + c.row)
            << "a material of the item table";
    }
    EXPECT_GT(radar_pixels(), 0);
    EXPECT_EQ(main.button("按钮147").caption(), "刷新修炼");
    // Entering finds a cultivation already running, hence the refresh caption and one tick per
    // second. The last test covers the stopped state.
    EXPECT_EQ(main.timer("时钟_五行").period(), 1000);
}

TEST_F(FiveElements, TheRadarIsRedrawnOnlyWhenALevelChanges) {
    enter();
    // Wiping the square first makes a redraw visible: the next answer keeps level 12 and must
    // leave it blank, the one after brings level 13 and must fill it again.
    panel().canvas().clear_area(120, 90, 210, 210);
    core::apply_answer_sections(parse(R"({"b":1,"skill":[{"id":109,"skillid":9,"lvl":12,"exp":3000}]})"));
    EXPECT_EQ(radar_pixels(), 0) << "exp alone draws no radar";
    EXPECT_EQ(panel().experience_label(1).text(), "3000/3700");
    core::apply_answer_sections(parse(R"({"b":1,"skill":[{"id":109,"skillid":9,"lvl":13,"exp":0}]})"));
    EXPECT_GT(radar_pixels(), 0);
    // Every level back to 0 draws the polygon on its centre only.
    core::apply_answer_sections(
        parse(R"({"b":1,"skill":[{"id":1,"skillid":9,"lvl":0},{"id":2,"skillid":10,"lvl":0},)"
              R"({"id":3,"skillid":11,"lvl":0},{"id":4,"skillid":12,"lvl":0},)"
              R"({"id":5,"skillid":13,"lvl":0}]})"));
    // The polygon drawn for level 13 has to be wiped before the flat one is drawn, or its pixels
    // would still be counted here.
    EXPECT_LT(radar_pixels(), 20);
}

TEST_F(FiveElements, BarsHoldBetweenEmptyAndFull) {
    enter();
    // Row 1: (520, 43), 200 x 10; the fill runs from x 522 to 718.
    core::DrawnProgressBar& bar = panel().bar(1);
    const platform::SpriteCanvas& canvas = panel().canvas();
    struct Case {
        double value;
        std::uint32_t first;
        std::uint32_t last;
    };
    // Values outside the range are clamped: 5000 of 100 fills the bar to its end and -5 leaves it
    // empty. At 50 the fill covers about 98 of its 196 pixels, to near x 620, so x 523 is lit and
    // x 716 shows the ground.
    const Case cases[] = {{5000, 0xFFFF00, 0xFFFF00}, {-5, 0x291E17, 0x291E17}, {50, 0xFFFF00, 0x291E17}};
    for (const Case& c : cases) {
        bar.set(c.value, 100);
        EXPECT_EQ(canvas.surface_pixel(523, 47), c.first) << c.value;
        EXPECT_EQ(canvas.surface_pixel(716, 47), c.last) << c.value;
    }
    EXPECT_EQ(canvas.surface_pixel(520, 43), 0x41352D) << "the frame";
}

TEST_F(FiveElements, RowButtonsSendTheirRowAndSkill) {
    enter();
    struct Case {
        const char* button;
        const char* body;
    };
    // Every row has an upgrade button (wxlvup) and an infusion button (wxin); "sysid" is the row
    // and "id" the skill id entering gave it. The button numbers do not follow the rows: row 3 has
    // 149 and 150, row 4 has 146 and 148.
    const Case cases[] = {
        {"按钮142", "m=skill&a=wxlvup&sysid=1&id=109&md5=tok"},
        {"按钮143", "m=skill&a=wxin&sysid=1&id=109&md5=tok"},
        {"按钮144", "m=skill&a=wxlvup&sysid=2&id=110&md5=tok"},
        {"按钮145", "m=skill&a=wxin&sysid=2&id=110&md5=tok"},
        {"按钮149", "m=skill&a=wxlvup&sysid=3&id=111&md5=tok"},
        {"按钮150", "m=skill&a=wxin&sysid=3&id=111&md5=tok"},
        {"按钮146", "m=skill&a=wxlvup&sysid=4&id=112&md5=tok"},
        {"按钮148", "m=skill&a=wxin&sysid=4&id=112&md5=tok"},
        {"按钮151", "m=skill&a=wxlvup&sysid=5&id=113&md5=tok"},
        {"按钮152", "m=skill&a=wxin&sysid=5&id=113&md5=tok"},
    };
    for (const Case& c : cases) {
        // Without this the list would also hold the clicks of earlier rows and never equal a
        // single body.
        server.clear_requests();
        click(main.button(c.button));
        EXPECT_EQ(bodies(), std::vector<std::string>{c.body}) << c.button;
        EXPECT_FALSE(main.button(c.button).disabled());
    }
    EXPECT_NE(core::message_log_text().find("<黄>注入成功，五行经验增加了。"), std::string::npos);
    // Row 4 entered at level 5; the answer to 按钮146 raised it, and the answers for row 5 that
    // follow must leave it alone.
    EXPECT_EQ(panel().name_label(4).text(), "火之心法(Lv:6)") << "the upgrade answer's row";
}

TEST_F(FiveElements, CultivationStartsTheClockAndAnEmptyDateStopsIt) {
    enter();
    const platform::Timer clock = main.timer("时钟_五行");
    const platform::Button start = main.button("按钮147");
    // An empty "xldate" means that no cultivation runs, so the same button turns from refreshing
    // to starting.
    core::apply_answer_sections(parse(R"({"b":1,"user":{"xldate":""}})"));
    EXPECT_EQ(start.caption(), "开始修炼");
    EXPECT_EQ(clock.period(), 0) << "cultivation over, the clock stops";

    click(start);
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=skill&a=xlshua&md5=tok"});
    EXPECT_EQ(start.caption(), "刷新修炼");
    EXPECT_EQ(clock.period(), 1000);
    EXPECT_NE(core::message_log_text().find("<黄>修炼已刷新"), std::string::npos);

    // 25 hours and 1 minute, less the one second the tick adds.
    core::globals().server_clock_offset = 0;
    // The span is 90059 seconds, and the tick makes it 90060: 1 day, 1 hour, 1 minute and 0
    // seconds. With the offset at 0 the server clock adds no shift of its own.
    const std::string started = local_time_text(core::local_time_now() - (25 * 3600 + 60 - 1));
    core::apply_answer_sections(parse(R"({"b":1,"user":{"xldate":")" + started + R"("}})"));
    panel().clock_tick();
    const std::string shown = main.label("标签_世界BOSS次数2").caption();
    // When the real clock passes a second between taking the start and the tick, the text is one
    // second further on, so both are accepted.
    EXPECT_TRUE(shown == "修炼时间：1天 01:01:00" || shown == "修炼时间：1天 01:01:01") << shown;
}

} // namespace
