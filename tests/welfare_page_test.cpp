// The welfare page on the road the program takes: the daily rewards with
// their guards and log lines, the automatic member red bag, the recharge
// page with its first-charge reward and payment link, the limited gift
// packs, and the promotion page with its gift codes.
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/services/combat.h"
#include "economy/gift_packs.h"
#include "economy/promotion_page.h"
#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/web_browser_box.h"
#include "tests/support/main_window_road.h"

#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using economy::gift_packs;
using test_support::RecordedRequest;
using test_support::Reply;

// Base fixture for the page tests. A derived fixture scripts the server's answers by overriding
// script(); a test then takes a mark, presses buttons by name, and compares the requests sent
// since that mark, the log text and the control states.
class WelfareRoad : public test_support::MainWindowRoad {
protected:
    WelfareRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // The order matters. script() runs before enter(), so that the scripted answers are in place
    // for whatever entering the game requests, and the log is reset last, so that each test starts
    // with an empty log and can compare its whole text. script() is called here and not in the
    // constructor because a virtual call there would not reach the derived override.
    void SetUp() override {
        MainWindowRoad::SetUp();
        script();
        enter();
        core::reset_message_log();
    }
    // The browser hook is process-wide and may capture locals of a test body that has already
    // returned, so it is removed before the window is torn down.
    void TearDown() override {
        platform::set_default_browser_hook(nullptr);
        MainWindowRoad::TearDown();
    }
    // Left empty here, so tests directly on WelfareRoad use the answers the server support already
    // provides.
    virtual void script() {}

    // The game requests from `mark` on, the chat poll's left out.
    std::vector<std::string> actions_since(std::size_t mark) const {
        // Tests compare this list for equality, so a chat poll that happens to fall between the
        // mark and the check would otherwise make them fail.
        std::vector<std::string> out;
        for (auto& body : bodies_since(mark)) {
            if (!body.starts_with("m=user&a=talk")) {
                out.push_back(body);
            }
        }
        return out;
    }
    int welfare_page() const { return main.page_container("选择夹4").current_page(); }
    bool disabled(std::string_view name) const { return main.control(name).disabled(); }

    // The callback reads m_fighting again at each call, so a later change of the flag alone is
    // enough to start or end a fight in the middle of a press.
    void fight(bool running) {
        m_fighting = running;
        core::combat_services().arena_panel.is_fighting.set([this] { return m_fighting.load(); });
    }
    // Written by fight() and also directly by the scripted answer in AutomaticRedBag, which starts
    // a fight while a press is still running.
    std::atomic<bool> m_fighting{false};
};

TEST_F(WelfareRoad, DailyRewardsKeepTheirFightGuardsAndLogLines) {
    fight(true);
    std::size_t mark = request_mark();
    press("按钮_每日签到");
    press("按钮_节日礼物");
    EXPECT_TRUE(actions_since(mark).empty());
    // The log is compared as a whole, so this proves one refusal for each of the two presses and
    // nothing else.
    const std::string refusal = core::channel_prefix(8) + "<黄>战斗结束后再点！<br>";
    EXPECT_EQ(core::message_log_text(), refusal + refusal);
    EXPECT_FALSE(disabled("按钮_每日签到"));
    EXPECT_FALSE(disabled("按钮_节日礼物"));

    // The golden chest has no guard; its answer's user section is applied.
    press("按钮_黄金宝箱开启");
    // The mark is still the one taken before the two refused presses. Those sent nothing, so the
    // chest's request stands alone in the list, although the fight is still on.
    EXPECT_EQ(actions_since(mark), std::vector<std::string>{with_token("m=db&a=baoxiang")});
    EXPECT_EQ(label("标签_黄金宝箱"), "6/10");
    EXPECT_TRUE(logged(0, "开启黄金宝箱，获得<黄>强化石<白>×<黄>2"));

    fight(false);
    // A new mark and an empty log keep the chest's request and log line out of the exact
    // comparisons below.
    mark = request_mark();
    core::reset_message_log();
    press("按钮_每日签到");
    press("按钮_节日礼物");
    EXPECT_EQ(actions_since(mark),
              (std::vector<std::string>{with_token("m=user&a=dayup"), with_token("m=shop&a=holiday")}));
    // The festival gift's answer has an empty "t": its line is "<黄>" alone.
    EXPECT_EQ(core::message_log_text(), core::channel_prefix(8) + "<黄>签到成功，获得经验10000点。<br>" +
                                            core::channel_prefix(8) + "<黄><br>");
}

class EmptyTexts : public WelfareRoad {
protected:
    // Gives eight actions the same successful answer with an empty text, so any difference in the
    // log comes from the button's own handling and not from the server.
    void script() override {
        for (const auto& [module, action] :
             {std::pair{"user", "dayup"}, std::pair{"shop", "holiday"}, std::pair{"user", "redbag"},
              std::pair{"db", "baoxiang"}, std::pair{"user", "getgold"}, std::pair{"sell", "apply"},
              std::pair{"user", "getw0"}, std::pair{"shop", "loadsctxt"}}) {
            server.on_action(module, action, R"({"b":1,"t":""})");
        }
    }
};

TEST_F(EmptyTexts, OnlySignInFestivalAndRedBagLogAnEmptyText) {
    // Without the trading permission its button can be pressed.
    core::apply_answer_sections(parse(R"({"user":{"jy":0}})"));
    const std::size_t mark = request_mark();
    for (const char* button : {"按钮_每日签到", "按钮_节日礼物", "图形按钮_VIP1", "按钮_黄金宝箱开启",
                               "按钮179", "按钮225", "按钮223", "按钮234"}) {
        press(button);
        EXPECT_FALSE(disabled(button)) << button;
    }
    // Eight presses give eight requests, so the red bag button also sent just one: with its box
    // unticked it does not repeat.
    EXPECT_EQ(actions_since(mark).size(), 8u);
    const std::string line = core::channel_prefix(8) + "<黄><br>";
    // Three lines for eight presses. Because the whole text is compared, the other five buttons
    // are shown to add nothing, not even an empty line.
    EXPECT_EQ(core::message_log_text(), line + line + line);
}

class FailedRewards : public WelfareRoad {
protected:
    // The three actions answer with "b":0, and the text should then reach the player as a notice
    // and leave the log empty.
    void script() override {
        for (const auto& [module, action] :
             {std::pair{"user", "dayup"}, std::pair{"sell", "apply"}, std::pair{"shop", "loadsctxt"}}) {
            server.on_action(module, action, R"({"b":0,"t":"不行。"})");
        }
    }
};

TEST_F(FailedRewards, AFailureChangesNothingAndEnablesTheButtonAgain) {
    core::apply_answer_sections(parse(R"({"user":{"jy":0}})"));
    for (const char* button : {"按钮_每日签到", "按钮225", "按钮234"}) {
        press(button);
        EXPECT_FALSE(disabled(button)) << button;
    }
    // The caption is the one the button has while the permission is missing, so the failed
    // application has not been taken as granted.
    EXPECT_EQ(main.button("按钮225").caption(), "申请交易权限");
    EXPECT_EQ(notices, (std::vector<std::string>{"不行。", "不行。", "不行。"}));
    EXPECT_EQ(core::message_log_text(), "");
}

class AutomaticRedBag : public WelfareRoad {
protected:
    void script() override {
        // Numbers the openings from 1 and lets a test choose what happens at a given one. A
        // success reports 100 - n red bags left, so the first answer sets the label to 99.
        server.on_action("user", "redbag", [this](const RecordedRequest&) {
            const int n = ++opened;
            if (n == fail_at) {
                return Reply(R"({"b":0,"t":"红包不足。"})");
            }
            // The fight starts while this answer is being made, but the answer is still a success.
            // The repeat must therefore notice the fight itself before it sends the next request.
            if (n == fight_after) {
                m_fighting = true;
            }
            return Reply(R"({"b":1,"t":"开启红包。","user":{"redbag":)" + std::to_string(100 - n) + "}}");
        });
    }
    // Calling fight(false) installs the callback that reads m_fighting; without it the handler's
    // change of the flag would not be tied to this fixture's fight check.
    void SetUp() override {
        WelfareRoad::SetUp();
        fight(false);
    }
    // Must be called before press(), which does not return until the repeat has ended; the timer
    // fires from the event loop that runs meanwhile. The 150 ms have to fall after the first
    // answer and before the pause ends. The box and the flag are captured by value because this
    // function has returned by then.
    void tick_during_the_first_pause(bool ticked) const {
        QTimer::singleShot(150,
                           [box = main.check_box("选择框_自动红包"), ticked] { box.set_checked(ticked); });
    }

    std::atomic<int> opened{0};
    // Compared with the request number, which starts at 1, so 0 switches the failure off. The same
    // holds for fight_after.
    std::atomic<int> fail_at{0};
    std::atomic<int> fight_after{0};
};

TEST_F(AutomaticRedBag, RepeatsWhileTickedUntilAFailureAFightOrUnticking) {
    const platform::CheckBox automatic = main.check_box("选择框_自动红包");
    // Unticked: one opening, its section applied.
    press("图形按钮_VIP1");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(label("标签3"), "99");
    EXPECT_TRUE(logged(8, "<黄>开启红包。"));

    // Ticked during the first pause, the repeat goes on until the third
    // request fails.
    opened = 0;
    // The box is still unticked when the press begins, so this also shows that it is read after
    // the pause and not just at the press. Openings 1 and 2 succeed and opening 3 fails, which
    // leaves the counter at 3.
    fail_at = 3;
    tick_during_the_first_pause(true);
    press("图形按钮_VIP1");
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(automatic.checked()) << "the client never changes the box";
    EXPECT_FALSE(disabled("图形按钮_VIP1"));

    // A fight that starts with the second answer ends it before the third.
    opened = 0;
    fail_at = 0;
    // The box is still ticked from the step before, so no timer is needed. Answer 2 starts the
    // fight, and the repeat stops with a log line instead of sending request 3.
    fight_after = 2;
    core::reset_message_log();
    press("图形按钮_VIP1");
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(logged(7, "战斗结束后再点。"));

    // Unticking in a pause ends it.
    opened = 0;
    fight_after = 0;
    // The scripted answer left m_fighting set, and the next press would be refused before its
    // first request if it were not cleared.
    fight(false);
    tick_during_the_first_pause(false);
    press("图形按钮_VIP1");
    EXPECT_EQ(opened, 1);
}

TEST_F(WelfareRoad, TheRechargeButtonLoadsTheRewardThenShowsThePage) {
    // Starts from another main tab, so that tab 30 below can be put down to the button.
    core::show_main_tab(4);
    std::size_t mark = request_mark();
    press("按钮39");
    EXPECT_EQ(actions_since(mark), std::vector<std::string>{with_token("m=shop&a=loadsc")});
    EXPECT_EQ(welfare_page(), 4);
    EXPECT_EQ(core::current_main_tab(), 30);
    EXPECT_FALSE(disabled("图形按钮21"));
    // "46|1/32|20/32|10/38|2": the two stacks of item 32 share a cell, their
    // counts added.
    const auto& packs = gift_packs();
    EXPECT_EQ(packs.first_charge_cell(1).item_id(), 46);
    EXPECT_EQ(packs.first_charge_cell(2).item_id(), 32);
    // 20 from the second entry plus 10 from the third. The four entries thus take three cells,
    // item 38 moves up to cell 3 and cell 4 stays empty.
    EXPECT_EQ(packs.first_charge_cell(2).count(), 30);
    EXPECT_EQ(packs.first_charge_cell(3).item_id(), 38);
    EXPECT_FALSE(packs.first_charge_cell(4).has_item());
    EXPECT_EQ(label("标签_属性_攻击30"), "充值任意金额即可领取");
    EXPECT_EQ(main.button("按钮224").caption(), "领取首冲奖励");
    EXPECT_FALSE(disabled("按钮224"));
}

TEST_F(WelfareRoad, ThePaymentPageOpensOnlyForAWebAddressAndTheBalanceIsAskedAnyway) {
    EXPECT_EQ(main.edit_box("编辑框_赞助地址10").text(), core::server_data().pay_url);
    std::vector<std::string> opened;
    // Stands in for the real browser and records each address handed to it. Returning true reports
    // the page as opened.
    platform::set_default_browser_hook([&](const std::string& address) {
        opened.push_back(address);
        return true;
    });
    for (const char* address :
         {"javascript:alert(1)", "file:///etc/passwd", "", "http://pay.example/quarvel"}) {
        // Changed directly in the server data, which shows that the address is read at the press
        // and not kept from when the page was built.
        core::server_data().pay_url = address;
        notices.clear();
        const std::size_t mark = request_mark();
        press("按钮181"); // the dialog is cancelled
        EXPECT_EQ(actions_since(mark), std::vector<std::string>{with_token("m=user&a=getgold")}) << address;
        EXPECT_EQ(notices, std::vector<std::string>{"赞助完成后点击刷新元宝即可到账。"}) << address;
    }
    // Four presses, one call of the hook: the script address, the file address and the empty one
    // never reach the browser.
    EXPECT_EQ(opened, std::vector<std::string>{"http://pay.example/quarvel"});
    EXPECT_NE(core::message_log_text().find("javascript:alert(1)"), std::string::npos)
        << "the refusal is logged";
    EXPECT_NE(core::message_log_text().find("file:///etc/passwd"), std::string::npos);
    EXPECT_TRUE(logged(7, "元宝已刷新。"));
}

class ClaimedOnReload : public WelfareRoad {
protected:
    void script() override {
        // The one-time answer serves the first load and the lasting one each load after it, so
        // "buy" goes from 0 to 1 between the first press and the reload that follows the claim.
        server.on_action_once("shop", "loadsc", R"({"b":1,"shop":{"item":"46|1","name":"首冲","buy":0}})");
        server.on_action("shop", "loadsc", R"({"b":1,"shop":{"item":"46|1","name":"已充值","buy":1}})");
    }
};

TEST_F(ClaimedOnReload, AClaimReloadsTheRewardAsClaimed) {
    press("图形按钮21");
    // An assertion that stops the test, since a reward already claimed at this point would make
    // the change checked below meaningless.
    ASSERT_EQ(main.button("按钮224").caption(), "领取首冲奖励");
    const std::size_t mark = request_mark();
    press("按钮224");
    EXPECT_EQ(actions_since(mark),
              (std::vector<std::string>{with_token("m=shop&a=getsc"), with_token("m=shop&a=loadsc")}));
    EXPECT_TRUE(logged(0, "首冲奖励已领取。"));
    EXPECT_EQ(main.button("按钮224").caption(), "已领取");
    EXPECT_TRUE(disabled("按钮224"));
    EXPECT_EQ(label("标签_属性_攻击30"), "已充值");
    // Both loads bring one piece of item 46, and stacks of the same item are added up, so cells
    // that were not emptied would show 2.
    EXPECT_EQ(gift_packs().first_charge_cell(1).count(), 1) << "the cells are emptied before each load";
}

class PacksBoughtOnReload : public WelfareRoad {
protected:
    void script() override {
        server.on_action_once("shop", "loadone", packs(0));
        server.on_action("shop", "loadone", packs(9));
    }
    // Three packs, the second bought; `first_shopid` above 0 has the first
    // bought as well.
    static std::string packs(int first_shopid) {
        // A "shopid" of 0 leaves the pack for sale and any other value here marks it as bought:
        // packs(0) gives a first button with a price, packs(9) one reading 已购买. The third pack
        // lists six items, one more than a row has cells.
        return R"({"b":1,"shop":[{"id":301,"item":"46|1/42|5","type":2,"num":500,"met":0,"lvl":0,"name":"新手礼包",)"
               R"("present":"原价：1000元宝","shopid":)" +
               std::to_string(first_shopid) +
               R"(},{"id":302,"item":"47|1","type":2,"num":2000,"met":2,"lvl":80,"name":"进阶礼包","present":"",)"
               R"("shopid":7},{"id":303,"item":"48|1/38|2/39|2/40|2/41|2/44|1","type":1,"num":888,"met":1,)"
               R"("lvl":50,"name":"宝石礼包","present":"","shopid":0}]})";
    }
};

TEST_F(PacksBoughtOnReload, ThreePacksFillThreeRowsAndAPurchaseReloadsThem) {
    press("图形按钮17");
    EXPECT_EQ(welfare_page(), 3);
    const auto& packs = gift_packs();
    EXPECT_EQ(packs.pack_title(1).text(), "新手礼包(需要：0级)");
    // "met" 2 and "lvl" 80 give 2转80级, while a "met" of 0 leaves the rebirth part out, as in the
    // first title.
    EXPECT_EQ(packs.pack_title(2).text(), "进阶礼包(需要：2转80级)");
    EXPECT_EQ(packs.pack_price(1).text(), "原价：1000元宝");
    EXPECT_EQ(packs.pack_button(1).caption(), "500元宝");
    // The tag carries the pack's id, which the purchase request below sends as id=301.
    EXPECT_EQ(packs.pack_button(1).tag(), "301");
    EXPECT_EQ(packs.pack_button(2).caption(), "已购买");
    EXPECT_TRUE(packs.pack_button(2).disabled());
    EXPECT_EQ(packs.pack_cell(3, 5).item_id(), 41) << "a sixth item finds no cell";
    // With three packs loaded, rows 4 and 5 must be hidden and also emptied.
    for (int row = 4; row <= 5; ++row) {
        EXPECT_FALSE(packs.pack_button(row).visible()) << row;
        EXPECT_TRUE(packs.pack_title(row).text().empty()) << row;
        EXPECT_TRUE(packs.pack_price(row).text().empty()) << row;
        EXPECT_FALSE(packs.pack_cell(row, 1).has_item()) << row;
    }

    std::size_t mark = request_mark();
    click(packs.pack_button(1));
    EXPECT_TRUE(actions_since(mark).empty()) << "cancelled";
    EXPECT_EQ(notices.back(), "确认购买么？");
    EXPECT_FALSE(packs.pack_button(1).disabled());

    // From here the confirmation is accepted. The mark above can stay, because the cancelled press
    // sent nothing.
    confirm_boxes = true;
    click(packs.pack_button(1));
    EXPECT_EQ(actions_since(mark), (std::vector<std::string>{with_token("m=shop&a=buy&id=301"),
                                                             with_token("m=shop&a=loadone&type=1")}));
    EXPECT_TRUE(logged(0, "购买成功，新手礼包已放入背包，花费元宝500。"));
    EXPECT_EQ(packs.pack_button(1).caption(), "已购买");
    EXPECT_TRUE(packs.pack_button(1).disabled());
}

class SevenPacks : public WelfareRoad {
protected:
    void script() override {
        std::string packs;
        for (int i = 1; i <= 7; ++i) {
            // Builds ids 401 to 407, so row n is expected to carry the tag 400 + n. "met", "lvl"
            // and "present" are left out of these packs.
            packs += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(400 + i) +
                     R"(,"item":"32|1","type":2,"num":1,"name":"包","shopid":0})";
        }
        server.on_action_once("shop", "loadone", R"({"b":1,"shop":[)" + packs + "]}");
        server.on_action("shop", "loadone", R"({"b":0,"t":"礼包维护中。"})");
    }
};

TEST_F(SevenPacks, SevenPacksShowTheFirstFiveAndAFailedLoadKeepsThem) {
    press("图形按钮17");
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(gift_packs().pack_button(row).tag(), std::to_string(400 + row));
        EXPECT_TRUE(gift_packs().pack_button(row).visible());
    }
    // The list keeps all seven packs although five rows are shown.
    EXPECT_EQ(gift_packs().limited_pack_list().count(), 7);

    core::show_main_tab(4);
    press("图形按钮17");
    EXPECT_EQ(welfare_page(), 3) << "selected also after a failed load";
    EXPECT_EQ(gift_packs().pack_button(5).tag(), "405");
    EXPECT_FALSE(disabled("图形按钮17"));
}

TEST(CodeGroups, GroupsOfFiveFromTheStartNeverRepeatingOrReadingPast) {
    struct Case {
        const char* code;
        const char* grouped;
    };
    // Covers a length that divides by five (20, 5 and 25, with no dash at the end), one with a
    // remainder (12 gives 5, 5 and 2), one shorter than a group, and the empty code.
    const Case cases[] = {
        {"QV7K2M9XAB3CD4EF5GH6", "QV7K2-M9XAB-3CD4E-F5GH6"},
        {"abcdefghijkl", "abcde-fghij-kl"},
        {"abcde", "abcde"},
        {"abc", "abc"},
        {"", ""},
        {"abcdefghijklmnopqrstuvwxy", "abcde-fghij-klmno-pqrst-uvwxy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(economy::format_code_groups(c.code), c.grouped) << c.code;
    }
}

TEST_F(WelfareRoad, ThePromotionPageOpensFromLevelTenOrAnyRebirth) {
    struct Case {
        int met;
        int lvl;
        bool opens;
    };
    // The two sides of the level limit without a rebirth, then level 1 with one rebirth, which
    // opens the page although the level alone would not.
    const Case cases[] = {{0, 9, false}, {0, 10, true}, {1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.met) + "/" + std::to_string(c.lvl));
        core::apply_answer_sections(parse(R"({"user":{"met":)" + std::to_string(c.met) + R"(,"lvl":)" +
                                          std::to_string(c.lvl) + "}}"));
        // Page and log are reset each round; otherwise page 2 or the refusal line left by an
        // earlier round could satisfy the checks.
        main.page_container("选择夹4").set_current_page(0);
        core::reset_message_log();
        const std::size_t mark = request_mark();
        press("图形按钮18");
        EXPECT_EQ(welfare_page(), c.opens ? 2 : 0);
        EXPECT_EQ(logged(7, "推广系统10级开放。"), !c.opens);
        // Requests are checked just for the refused case, because the codes are loaded at the
        // first opening and not again at the next one.
        if (!c.opens) {
            EXPECT_TRUE(actions_since(mark).empty());
        }
    }
}

TEST_F(WelfareRoad, PromotionDataLoadOnceAndCodesAreRedeemedWithoutDashes) {
    // Counts over the whole run, including requests made while entering the game, so the checks
    // compare with a starting count and not with fixed numbers.
    const auto notes_asked = [this] {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            n += request.path() == "/updata.txt" ? 1 : 0;
        }
        return n;
    };
    std::size_t notes = notes_asked();
    std::size_t mark = request_mark();
    press("图形按钮18");
    EXPECT_EQ(welfare_page(), 2);
    EXPECT_EQ(actions_since(mark), std::vector<std::string>{with_token("m=code&a=loadcode")});
    EXPECT_EQ(notes_asked(), notes + 1);
    EXPECT_EQ(main.edit_box("编辑框_推广激活码").text(), "QV7K2-M9XAB-3CD4E-F5GH6");
    EXPECT_EQ(main.edit_box("编辑框3").text(), "3次");
    EXPECT_EQ(main.edit_box("编辑框4").text(), "120");
    EXPECT_EQ(main.edit_box("编辑框5").text(),
              "一起来玩 Quarvel！注册后输入我的推广码QV7K2-M9XAB-3CD4E-F5GH6领取新手礼包。");
    EXPECT_EQ(label("标签_推广提示"), "点击提取才可以使用推广币") << "an empty hint keeps the caption";

    // A second opening refreshes only the notes.
    mark = request_mark();
    press("图形按钮18");
    EXPECT_TRUE(actions_since(mark).empty());
    EXPECT_EQ(notes_asked(), notes + 2);

    press("按钮24");
    // The copied code keeps its dashes; they are taken out when a code is redeemed, as the cases
    // below show.
    EXPECT_EQ(platform::clipboard_text(), "QV7K2-M9XAB-3CD4E-F5GH6");
    EXPECT_TRUE(logged(7, "复制成功，按Ctrl+V直接粘贴！"));
    press("按钮26");
    EXPECT_EQ(main.edit_box("编辑框4").text(), "0元宝");
    EXPECT_FALSE(disabled("按钮26"));

    struct Case {
        const char* box;
        const char* button;
        const char* typed;
        const char* sent;
    };
    // Both box and button pairs send the same action. Dashes are dropped first and the rest is
    // percent-encoded: "x&y=1 -z" becomes "x&y=1 z" and then x%26y%3D1%20z, so an & or = that was
    // typed cannot split the request into further fields. An empty box still sends its request.
    const Case cases[] = {
        {"编辑框_激活码1", "按钮218", "AB-CD", "m=code&a=code&code=ABCD"},
        {"编辑框_激活码", "按钮27", "x&y=1 -z", "m=code&a=code&code=x%26y%3D1%20z"},
        {"编辑框_激活码1", "按钮218", "", "m=code&a=code&code="},
    };
    for (const auto& c : cases) {
        main.edit_box(c.box).set_text(c.typed);
        mark = request_mark();
        press(c.button);
        EXPECT_EQ(actions_since(mark), std::vector<std::string>{with_token(c.sent)}) << c.typed;
        EXPECT_EQ(main.edit_box(c.box).text(), c.typed) << "the box keeps its text";
        EXPECT_FALSE(disabled(c.button));
    }
}

} // namespace
