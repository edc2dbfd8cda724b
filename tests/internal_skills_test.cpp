// The internal-skill sub-page on the entered main window: the boxes of
// skills 40 and 41 from any skill section, the page's one load (again after
// a failed one) and the upgrade requests behind the fight guard.
#include "character/internal_skills.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/combat.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Tests call enter() themselves rather than through SetUp, so the load test can plant a failing
// answer on the server first.
class InternalSkills : public test_support::MainWindowRoad {
protected:
    InternalSkills() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void enter() {
        // The hook reads the member at each call, so a test can change battle_state after entering
        // and the next click sees it.
        core::combat_services().map_battle_panel.battle_state.set([this] { return battle_state; });
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        // Drops what entering has sent, so bodies() lists the requests of the test's own clicks.
        server.clear_requests();
    }

    std::string box(const char* name) const { return main.edit_box(name).text(); }
    bool shown(const char* name) const { return main.control(name).visible(); }

    int battle_state = 0;
};

TEST_F(InternalSkills, SkillSectionsWriteTheColumnsOfSkillsFortyAndFortyOne) {
    enter();
    struct Case {
        const char* list;
        std::vector<std::pair<const char*, const char*>> boxes;
    };
    // The cases build on each other: the last one expects the "0" written by the first and the
    // "12" written by the second. Costs follow the next level, with digits grouped by four: level
    // 0 shows 1,0000 and 1000,0000, level 12 shows 13 times each, 13,0000 and 1,3000,0000.
    const Case cases[] = {
        {R"([{"id":1,"skillid":40,"lvl":0}])",
         {{"编辑框_赞助地址1", "金钟罩"},
          {"编辑框_赞助地址12", "0"},
          {"编辑框_赞助地址13", "+0%防御"},
          {"编辑框_赞助地址14", "1,0000"},
          {"编辑框_赞助地址15", "1000,0000"}}},
        {R"([{"id":2,"skillid":41,"lvl":12}])",
         {{"编辑框_赞助地址20", "铁布衫"},
          {"编辑框_赞助地址19", "12"},
          {"编辑框_赞助地址18", "+12%魔防"},
          {"编辑框_赞助地址17", "13,0000"},
          {"编辑框_赞助地址16", "1,3000,0000"}}},
        // Neither skill: both columns keep what they show.
        {R"([{"id":3,"skillid":2,"lvl":9}])", {{"编辑框_赞助地址12", "0"}, {"编辑框_赞助地址19", "12"}}},
    };
    for (const Case& c : cases) {
        core::apply_answer_sections(parse(std::string(R"({"b":1,"skill":)") + c.list + "}"));
        for (const auto& [name, text] : c.boxes) {
            EXPECT_EQ(box(name), text) << c.list << " " << name;
        }
    }
}

TEST_F(InternalSkills, ThePageLoadsOnceAndAgainAfterAFailedLoad) {
    // One planted failure: the first load is answered with b 0, the second click gets the server's
    // ordinary answer.
    server.on_action_once("skill", "ng", R"({"b":0,"t":"内功读取失败"})");
    enter();
    const platform::Button open = main.button("按钮_人物内功");
    click(open);
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=skill&a=ng&md5=tok"});
    EXPECT_FALSE(character::internal_skill_page_loaded());
    EXPECT_FALSE(shown("图片框_内功")) << "a failed load leaves the sub-page as it was";
    EXPECT_TRUE(shown("图片框_技能"));

    // The failed load has left the loaded flag false, so this click asks the server again.
    click(open);
    EXPECT_TRUE(character::internal_skill_page_loaded());
    EXPECT_TRUE(shown("图片框_内功"));
    EXPECT_FALSE(shown("图片框_技能"));
    EXPECT_EQ(box("编辑框_赞助地址19"), "12");
    click(main.button("按钮_人物技能"));
    click(open);
    // The two bodies are the failed load and the good one; the third click shows the page without
    // a request.
    EXPECT_EQ(bodies().size(), 2U) << "loaded once per run";
    EXPECT_TRUE(shown("图片框_内功"));
}

TEST_F(InternalSkills, UpgradesSendTheirSkillAndLogTheAnswer) {
    enter();
    click(main.button("按钮183"));
    click(main.button("按钮184"));
    EXPECT_EQ(bodies(),
              (std::vector<std::string>{"m=skill&a=nglvup&id=40&md5=tok", "m=skill&a=nglvup&id=41&md5=tok"}));
    EXPECT_EQ(box("编辑框_赞助地址12"), "4");
    EXPECT_EQ(box("编辑框_赞助地址19"), "13");
    EXPECT_NE(core::message_log_text().find("铁布衫升级成功！"), std::string::npos);

    // Without this the two upgrade requests above would still be listed and the check for no
    // bodies would fail.
    server.clear_requests();
    battle_state = 2;
    click(main.button("按钮183"));
    EXPECT_TRUE(bodies().empty());
    EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
}

} // namespace
