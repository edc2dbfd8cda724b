// The forge on the entered main window over the demo world, wired as the
// program wires it: the mode buttons and their help, the rules by which bag
// items enter the material cells, right clicks, the request of every mode,
// the refusals that send nothing, and the answers that refresh the cells.
#include "core/message_log.h"
#include "core/services/items.h"
#include "core/sound_effect.h"
#include "items/forge_panel.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/answer_gate.h"
#include "tests/support/expected_colours.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

using namespace test_support::colours;

// Copies of the demo bag's items (tools/demo_world/item_loaditem.json).
core::JsonValue bag_item(int id) {
    // The tests' expected texts rest on these figures. The shown coefficient fits the sum of the x
    // fields: 5101 has 3 + 1 + 1 = 5 and 5104 has 2 + 1 = 3. A change here has to be followed
    // through the captions and costs below.
    static const std::map<int, const char*> bag = {
        {5101, R"({"id": 5101, "itemid": 2, "num": 1, "x1": 3, "x2": 1, "x4": 1, "seat": 101})"}, // 铁剑
        {5103, R"({"id": 5103, "itemid": 32, "num": 8, "seat": 101})"},                           // 金创药
        {5104, R"({"id": 5104, "itemid": 1, "num": 1, "x1": 2, "x4": 1, "seat": 101})"},          // 木剑
        {5105, R"({"id": 5105, "itemid": 11, "num": 1, "x4": 2, "seat": 101})"},                  // 布衣
        {5106, R"({"id": 5106, "itemid": 29, "num": 1, "x2": 1, "seat": 101})"},  // 新手勋章
        {5107, R"({"id": 5107, "itemid": 52, "num": 1, "g2": 15, "seat": 101})"}, // 符文
        {5108, R"({"id": 5108, "itemid": 52, "num": 1, "g2": 20, "seat": 101})"}, // 符文
        {5109, R"({"id": 5109, "itemid": 50, "num": 30, "seat": 101})"},          // 矿石
        {5110, R"({"id": 5110, "itemid": 42, "num": 5, "seat": 101})"},           // 强化石
    };
    // Parsed anew on every call, so a forge answer that changed an item in one case does not reach
    // the next put. An id outside the table throws std::out_of_range and fails the test.
    return test_support::json(bag.at(id));
}

const char* mode_button(int mode) {
    // Modes count from 1 and the table from 0, so mode 12 is entry 11. Mode 0 would become a huge
    // index after the cast.
    return items::forge_modes()[static_cast<std::size_t>(mode - 1)].button;
}

// Drives the forge the way the player does, through buttons, mouse events and the bag's service
// hook, and reads the outcome from the panel, the message log and the server's recorded requests.
// That way the wiring between them is tested too.
class ForgeRoad : public test_support::MainWindowRoad {
protected:
    ForgeRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Enters the demo world (after any rules a test added) and opens the
    // forge with "铁匠铺".
    void enter() {
        // A fatal failure leaves only the function it happens in, so this stops enter() and the
        // tests wrap their call to it once more to stop as well.
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        record_sounds();
        click(main.control("按钮33"));
    }

    static items::ForgePanel& forge() { return items::forge_panel(); }
    void choose(int mode) const { click(main.control(mode_button(mode))); }
    // What the bag's right click and "放入" hand over.
    static bool put(int id, int slot = 0) {
        // Slot 0 stands for "none given", and the third argument tells the panel which of the two
        // it is. The result says whether the item was taken, not which cell it went to.
        return core::item_services().forge_panel.put_item(bag_item(id), slot, slot != 0);
    }
    // The click returns only after the answer has been handled, so tests can check the cells right
    // after it. Events still run during that wait, which the timer tests below make use of.
    void run() const { click(main.control("按钮_开始锻造")); }

    // An empty cell reads as 0, so {5101, 0, 0} means a main material alone.
    std::vector<std::int32_t> cell_ids() const {
        std::vector<std::int32_t> ids;
        for (const auto& cell : forge().material_cells()) {
            ids.push_back(cell.item_id());
        }
        return ids;
    }
    // The game-request bodies less the session token.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const auto& body : bodies()) {
            // "m=user&a=help&id=1&md5=tok" becomes "m=user&a=help&id=1". A body without a token is
            // kept whole, as find then returns npos.
            out.push_back(body.substr(0, body.find("&md5=")));
        }
        return out;
    }
    std::size_t count_of(const std::string& request) const {
        std::size_t n = 0;
        for (const auto& body : requests()) {
            // Whole bodies are compared, so asking for "id=1" does not count the help requests of
            // modes 10 to 12.
            n += body == request ? 1 : 0;
        }
        return n;
    }
    static bool log_ends_with(const std::string& hint) {
        const std::string line = "「提示」<白>" + hint + "<br>";
        const std::string& log = core::message_log_text();
        // The size test has to come first: with a log shorter than the line the unsigned
        // subtraction would wrap. Looking at the end alone keeps an older hint further up from
        // passing as the newest.
        return log.size() >= line.size() && log.compare(log.size() - line.size(), line.size(), line) == 0;
    }
    std::string help_text() const { return main.rich_text_box("超级编辑框_锻造帮助").plain_text(); }
    void right_click_canvas(int x, int y) const {
        QWidget* canvas = main.control("动画框_锻造").widget();
        const QPoint at(x, y);
        // A release alone is enough to trigger the panel. Its button list is empty because the
        // right button is already up at that moment. sendEvent delivers at once and does not take
        // ownership, so the event can live on the stack.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(canvas->mapToGlobal(at)),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &release);
    }
    static bool captions_shown(int slot) {
        // Slots count from 1 as in put(), the caption arrays from 0.
        const auto k = static_cast<std::size_t>(slot - 1);
        return forge().name_captions()[k].visible() == 1 && forge().detail_captions()[k].visible() == 1;
    }
    // False already when one line is hidden, so a test that needs all of them gone has to look at
    // each line itself, as the right-click test does.
    static bool stat_lines_shown() {
        for (const auto& line : forge().stat_lines()) {
            if (line.visible() != 1) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(ForgeRoad, TheSmithyShowsTheForgeInModeOneWithItsHelpAskedOnce) {
    ASSERT_NO_FATAL_FAILURE(enter());
    EXPECT_EQ(items::forge_view_open(), 1);
    EXPECT_EQ(main.page_container("选择夹1").current_page(), 0);
    for (const char* frame : {"外形框15", "图片框_锻造说明", "外形框17", "外形框19"}) {
        EXPECT_TRUE(main.control(frame).visible()) << frame;
    }
    EXPECT_EQ(forge().mode(), 1);
    EXPECT_EQ(main.label("标签_锻造模式").caption(), "当前模式：普通洗炼");
    EXPECT_NE(help_text().find("金币洗炼"), std::string::npos) << help_text();
    EXPECT_EQ(forge().cost_label().text(), "");
    EXPECT_EQ(forge().cost_label().text_colour(), yellow);
    EXPECT_TRUE(platform::SpriteCanvas(main.control("动画框_锻造")).has_background_picture());

    // The smithy again empties the cells; the current mode's button changes nothing.
    ASSERT_TRUE(put(5101));
    click(main.control("按钮33"));
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{0, 0, 0}));
    ASSERT_TRUE(put(5101));
    // Choosing the mode already shown must not count as a switch, since a switch empties the
    // cells, as the change to mode 3 below shows.
    choose(1);
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{5101, 0, 0}));
    // Mode 1 was opened twice through the smithy and chosen once more, yet its help was asked a
    // single time; the later calls use the kept text.
    EXPECT_EQ(count_of("m=user&a=help&id=1"), 1u);

    choose(3);
    EXPECT_EQ(main.label("标签_锻造模式").caption(), "当前模式：勋章升级");
    EXPECT_NE(help_text().find("勋章升级"), std::string::npos) << help_text();
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST_F(ForgeRoad, TheHelpBoxHidesTheSkillRowsUnderIt) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // The skill rows stay shown beneath; the box's strip left of its text
    // is its own black ground, not the first skill icon.
    const platform::Control box = main.control("图片框_锻造说明");
    const platform::Control icon = main.control("图片框_技能_图标");
    // Needed for the pixel below to prove anything: with the skill rows hidden it could be black
    // without the box covering them.
    ASSERT_TRUE(main.control("图片框_技能").visible());
    QWidget* const page = box.widget()->parentWidget();
    // Both controls are compared in the coordinates of the page that holds the box, and mapTo
    // needs that page to be an ancestor of the icon. Grabbing the page draws its children in their
    // stacking order, so the one pixel shows which of them lies on top.
    const QPoint at = icon.widget()->mapTo(page, QPoint(icon.width() / 2, icon.height() / 2));
    const QImage drawn = page->grab(QRect(at, QSize(1, 1))).toImage();
    EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(ForgeRoad, PutRulesOfTheModes) {
    ASSERT_NO_FATAL_FAILURE(enter());
    struct Put {
        int id;
        int slot; // 0: none given
        bool taken;
    };
    struct Case {
        const char* what;
        int mode;
        std::vector<Put> puts;
        std::vector<std::int32_t> cells;
        std::vector<int> sounds;
        const char* refusal;
    };
    // A put without a slot takes the first empty cell; when the mode's cells are full, the last
    // one it uses gives way: cell 1 in mode 1, cell 2 in mode 4, cell 3 in mode 8. A given slot
    // beyond the last is lowered to it. In this table the weapons 5101 and 5104 sound 10, the
    // medal 11, the clothes 5105 12, while 5103, 5109, 5110 and refused items make no sound.
    const Case cases[] = {
        {"mode 1 refuses what is not equipment",
         1,
         {{5103, 0, false}},
         {0, 0, 0},
         {},
         "洗炼只允许放入装备！"},
        {"mode 1 keeps its main material on a refusal",
         1,
         {{5101, 0, true}, {5103, 0, false}},
         {5101, 0, 0},
         {10},
         "洗炼只允许放入装备！"},
        {"mode 1 replaces the main material, a given slot too",
         1,
         {{5101, 0, true}, {5105, 0, true}, {5104, 3, true}},
         {5104, 0, 0},
         {10, 12, 10},
         nullptr},
        {"mode 3 takes medals only", 3, {{5101, 0, false}}, {0, 0, 0}, {}, "勋章升级只允许放入勋章！"},
        {"mode 3 medal", 3, {{5106, 0, true}}, {5106, 0, 0}, {11}, nullptr},
        {"mode 4: a third item replaces sub-material 1",
         4,
         {{5101, 0, true}, {5104, 0, true}, {5105, 0, true}},
         {5101, 5105, 0},
         {10, 10, 12},
         nullptr},
        {"mode 4: slot 3 given becomes 2, anything is taken",
         4,
         {{5103, 0, true}, {5109, 3, true}},
         {5103, 5109, 0},
         {},
         nullptr},
        {"mode 8: a fourth item replaces sub-material 2",
         8,
         {{5101, 0, true}, {5110, 0, true}, {5109, 0, true}, {5105, 0, true}},
         {5101, 5110, 5105},
         {10, 12},
         nullptr},
        {"mode 8: a given slot overrides, one item in two cells",
         8,
         {{5101, 0, true}, {5104, 1, true}, {5104, 0, true}},
         {5104, 5104, 0},
         {10, 10, 10},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        choose(c.mode == 1 ? 2 : 1); // a real switch empties the cells
        choose(c.mode);
        sounds.clear();
        // A marker line at the end of the log. The first two rows expect the same refusal, and
        // without the marker the second could pass on the hint of the first.
        core::log_message("-", 0);
        for (const Put& p : c.puts) {
            EXPECT_EQ(put(p.id, p.slot), p.taken) << p.id;
        }
        EXPECT_EQ(cell_ids(), c.cells);
        EXPECT_EQ(sounds, c.sounds);
        if (c.refusal) {
            EXPECT_TRUE(log_ends_with(c.refusal)) << core::message_log_text();
        }
        // Captions must follow the cells one by one: shown where an item lies, hidden where none
        // does.
        for (int slot = 1; slot <= 3; ++slot) {
            EXPECT_EQ(captions_shown(slot), c.cells[static_cast<std::size_t>(slot - 1)] != 0) << slot;
        }
    }

    // The caption lines of a filled cell and the refine lines of mode 1.
    choose(1);
    ASSERT_TRUE(put(5101));
    EXPECT_EQ(forge().name_captions()[0].text(), "铁剑");
    EXPECT_EQ(forge().name_captions()[0].text_colour(), yellow);
    EXPECT_EQ(forge().detail_captions()[0].text(), "系数：5");
    EXPECT_EQ(forge().detail_captions()[0].text_colour(), dim_grey);
    EXPECT_EQ(forge().cost_label().text(), "600 金币"); // 5 x level 6 x 200 / 10
    ASSERT_TRUE(stat_lines_shown());
    const auto& lines = forge().stat_lines();
    // The (+3) is the x1 of 5101. It has no x3, and the third line accordingly carries no "(+" and
    // is grey instead of green.
    EXPECT_EQ(lines[0].text(), "攻击：8-15(+3)");
    EXPECT_EQ(lines[0].text_colour(), green);
    EXPECT_EQ(lines[2].text().substr(0, 6), "道术：");
    EXPECT_EQ(lines[2].text().find("(+"), std::string::npos);
    EXPECT_EQ(lines[2].text_colour(), dim_grey);
    // Mode 3 shows no refine lines; mode 9 no cost, even with a main material.
    choose(3);
    EXPECT_FALSE(stat_lines_shown());
    choose(9);
    ASSERT_TRUE(put(5107));
    EXPECT_EQ(forge().cost_label().text(), "");
    // The talent is stored in tenths of a percent: g2 15 shows as 1.5%, and the g2 35 in a later
    // answer as 3.5%.
    EXPECT_EQ(forge().detail_captions()[0].text(), "天赋：+1.5%");
}

TEST_F(ForgeRoad, RightClickEmptiesTheCellUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // Mode 1: the main material, its captions, the cost and the refine lines go.
    ASSERT_TRUE(put(5101));
    ASSERT_TRUE(stat_lines_shown());
    right_click_canvas(100, 20); // beside every cell
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{5101, 0, 0}));
    // On the canvas (20, 60) lies in the main cell and (20, 110) in the cell of sub-material 1.
    right_click_canvas(20, 60);
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_FALSE(captions_shown(1));
    EXPECT_EQ(forge().cost_label().text(), "");
    for (const auto& line : forge().stat_lines()) {
        EXPECT_EQ(line.visible(), 0);
    }

    // Mode 4: sub-material 1 goes; the cost of the main material stays.
    choose(4);
    ASSERT_TRUE(put(5101));
    ASSERT_TRUE(put(5104));
    // In mode 4 the cost is there before and after sub-material 1 goes, so it hangs on the main
    // material alone. This mode shows the bare number without a unit.
    EXPECT_EQ(forge().cost_label().text(), "100000");
    right_click_canvas(20, 110);
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{5101, 0, 0}));
    EXPECT_TRUE(captions_shown(1));
    EXPECT_FALSE(captions_shown(2));
    EXPECT_EQ(forge().cost_label().text(), "100000");

    // "清空材料" empties every cell.
    ASSERT_TRUE(put(5104));
    click(main.control("按钮_存取4"));
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(forge().cost_label().text(), "");
}

TEST_F(ForgeRoad, EachModeSendsItsRequest) {
    ASSERT_NO_FATAL_FAILURE(enter());
    struct Case {
        int mode;
        std::vector<int> puts;
        const char* request;
    };
    // Items are put in cell order, so the order of "puts" decides which id goes into which
    // parameter. The names differ by mode: mode 8 sends its three cells as id, ida and idb, modes
    // 9 and 11 as ida, idb and idc. Modes 9 and 10 may run without sub-materials and then send 0
    // for them.
    const Case cases[] = {
        {1, {5101}, "m=dj&a=xilian&id=5101&type=1"},
        {2, {5104}, "m=dj&a=xilian&id=5104&type=2"},
        {3, {5106}, "m=dj&a=hexz&id=5106"},
        {4, {5101, 5104}, "m=dj&a=hezfy&ida=5101&idb=5104"},
        {5, {5101, 5109}, "m=dj&a=equipup&ida=5101&idb=5109"},
        {6, {5104, 5101}, "m=dj&a=heequip&ida=5104&idb=5101"},
        {7, {5107, 5108}, "m=dj&a=fwts&ida=5107&idb=5108"},
        {8, {5101, 5110, 5109}, "m=dj&a=fwzh&id=5101&ida=5110&idb=5109"},
        {9, {5107, 5108, 5104}, "m=dj&a=fwzy&ida=5107&idb=5108&idc=5104"},
        {9, {5108}, "m=dj&a=fwzy&ida=5108&idb=0&idc=0"},
        {10, {5101, 5110}, "m=dj&a=lzlvup&id=5101&item=5110"},
        {10, {5105}, "m=dj&a=lzlvup&id=5105&item=0"},
        {11, {5101, 5104, 5105}, "m=dj&a=hetf&ida=5101&idb=5104&idc=5105"},
        {12, {5104, 5110}, "m=dj&a=csup&id=5104&item=5110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        choose(c.mode == 1 ? 2 : 1);
        choose(c.mode);
        EXPECT_EQ(main.label("标签_锻造模式").caption(),
                  items::forge_modes()[static_cast<std::size_t>(c.mode - 1)].label);
        for (const int id : c.puts) {
            ASSERT_TRUE(put(id));
        }
        // Counted after the mode switches, because the first visit to a mode also sends a request
        // for its help text.
        const std::size_t before = bodies().size();
        sounds.clear();
        run();
        const auto sent = requests();
        // Fatal, because sent.back() below needs an entry, and because a second request would hide
        // the one under test.
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(), c.request);
        // The demo world answers every forge action with a result sound.
        EXPECT_EQ(sounds.size(), 1u);
        EXPECT_FALSE(main.control("按钮_开始锻造").disabled());
        EXPECT_FALSE(main.control("图形按钮6").disabled());
    }
}

TEST_F(ForgeRoad, MaterialTestsRefuseWithoutSending) {
    ASSERT_NO_FATAL_FAILURE(enter());
    struct Case {
        int mode;
        std::vector<int> puts;
        const char* refusal;
    };
    // The cells are tested in order, main material first, and the first failure decides the hint:
    // mode 8 asks for the weapon, then for sub-material 1, then for sub-material 2. In the rows
    // for mode 4 a wrong main material is named even though the sub-material is there.
    const Case cases[] = {
        {1, {}, "请放入主材料。"},
        {12, {}, "请放入主材料。"},
        {4, {5103, 5104}, "主材料格子请放入幸运+5的武器。"},
        {4, {5101}, "请放入副材料。"},
        {5, {5103, 5109}, "主材料格子请放装备。"},
        {5, {5101}, "请放入副材料。"},
        {6, {5103, 5101}, "主材料格子请放装备。"},
        {6, {5101}, "副材料格子请放装备。"},
        {6, {5101, 5109}, "副材料格子请放装备。"},
        {7, {5101, 5108}, "主材料格子请放入符文。"},
        {7, {5107}, "请放入副材料。"},
        {8, {5105, 5110, 5109}, "主材料格子请放入带有天赋的武器。"},
        {8, {5101}, "请在副材料1格子放入转换石。"},
        {8, {5101, 5110}, "请在副材料2格子放入黑铁矿石。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.refusal);
        choose(c.mode == 1 ? 2 : 1);
        choose(c.mode);
        for (const int id : c.puts) {
            // The put itself succeeds even for items the mode cannot use; in these modes the
            // material is judged only when the forge is started.
            ASSERT_TRUE(put(id));
        }
        const std::size_t before = bodies().size();
        run();
        EXPECT_EQ(bodies().size(), before);
        EXPECT_TRUE(log_ends_with(c.refusal)) << core::message_log_text();
    }
}

TEST_F(ForgeRoad, AnswersRefreshTheCellsByTheIdsTheyHoldThen) {
    // Three answers for the three forgings below: an item used up, an item under a new id, and one
    // item lying in two cells. Their "s" also picks the sound: 0 plays none, 1 plays sound 7 and 2
    // plays sound 8.
    server.on_action_once(
        "dj", "xilian",
        R"({"b": 1, "t": "洗炼失败", "s": 0, "item": [{"id": 5101, "itemid": 2, "num": 0}]})");
    server.on_action_once(
        "dj", "fwzy",
        R"({"b": 1, "t": "合成", "s": 1, "item": [{"id": 5120, "itemid": 52, "num": 1, "met": 12, "g2": 35}]})");
    server.on_action_once(
        "dj", "hetf",
        R"({"b": 1, "t": "转移", "s": 2, "item": [{"id": 5101, "itemid": 2, "num": 1, "x1": 9}]})");
    ASSERT_NO_FATAL_FAILURE(enter());

    // "num" 0: the cell counts as empty, its captions show empty texts, and
    // the cost and the refine lines keep what they showed.
    ASSERT_TRUE(put(5101));
    // Kept for the comparison after the run, since an item that is used up must leave the shown
    // cost as it was.
    const std::string cost = forge().cost_label().text();
    sounds.clear();
    run();
    EXPECT_FALSE(forge().material_cells()[0].has_item());
    EXPECT_TRUE(captions_shown(1));
    EXPECT_EQ(forge().name_captions()[0].text(), "");
    EXPECT_EQ(forge().detail_captions()[0].text(), "");
    EXPECT_EQ(forge().cost_label().text(), cost);
    EXPECT_TRUE(stat_lines_shown());
    EXPECT_TRUE(log_ends_with("洗炼失败"));
    EXPECT_TRUE(sounds.empty());
    // The next put fills the emptied cell.
    ASSERT_TRUE(put(5104));
    // The used-up item still had its captions on show, yet the put goes to cell 1 and not beside
    // it, so a "num" of 0 really counts as empty.
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{5104, 0, 0}));

    // Mode 9: "met" 12 under a new id replaces the main material.
    choose(9);
    ASSERT_TRUE(put(5107));
    sounds.clear();
    run();
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{5120, 0, 0}));
    EXPECT_EQ(forge().name_captions()[0].text(), "符文");
    EXPECT_EQ(forge().detail_captions()[0].text(), "天赋：+3.5%");
    EXPECT_EQ(sounds, std::vector<int>{7});

    // One item in two cells: both take the answer.
    choose(11);
    ASSERT_TRUE(put(5101));
    ASSERT_TRUE(put(5101));
    sounds.clear();
    run();
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(forge().material_cells()[static_cast<std::size_t>(slot)].record().member("x1").as_int64(),
                  9);
        // The answer replaces the old record instead of being merged into it: x1 9 alone gives 9,
        // while the x2 1 and x4 1 of the old record would have made it 11.
        EXPECT_EQ(forge().detail_captions()[static_cast<std::size_t>(slot)].text(), "系数：9");
    }
    EXPECT_EQ(sounds, std::vector<int>{8});
}

TEST_F(ForgeRoad, DuringTheRequestOnlyTheRunButtonsWait) {
    // The answer waits until the timer below has run.
    test_support::AnswerGate gate;
    server.on_once(
        "m=dj&a=xilian",
        gate.hold(R"({"b": 1, "t": "ok", "s": 1, "item": [{"id": 5101, "itemid": 2, "num": 1, "x1": 7}]})"));
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_TRUE(put(5101));
    // Optional, so that a timer that never ran can be told from one that found the buttons
    // enabled.
    std::optional<bool> run_disabled;
    std::optional<bool> picture_disabled;
    // Fires inside run(), while the click waits for its answer. The captured locals are still
    // alive then, because run() returns only after the gate has opened.
    QTimer::singleShot(150, [&] {
        run_disabled = main.control("按钮_开始锻造").disabled();
        picture_disabled = main.control("图形按钮6").disabled();
        // The player empties the forge and puts another item meanwhile.
        click(main.control("按钮_存取4"));
        put(5104);
        // Opened last: the button states and the exchange of items have to be in place before the
        // answer arrives.
        gate.open();
    });
    run();
    ASSERT_TRUE(run_disabled.has_value()) << "the timer ran during the request";
    EXPECT_TRUE(*run_disabled);
    EXPECT_TRUE(*picture_disabled);
    // The answer's item is no longer in the forge: the cells stay as they are.
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{5104, 0, 0}));
    // 5104 shows its own 2 + 1 = 3. The answer names 5101 with x1 7, so a panel that remembered
    // the cell instead of the id would show 7 here.
    EXPECT_EQ(forge().detail_captions()[0].text(), "系数：3");
    EXPECT_FALSE(main.control("按钮_开始锻造").disabled());
    EXPECT_FALSE(main.control("图形按钮6").disabled());
}

TEST_F(ForgeRoad, HelpIsAskedUntilATextHasCome) {
    // A failed request, then an empty text, then the text.
    server.on_once("m=user&a=help&id=4&", R"({"b": 0, "t": "帮助读取失败"})");
    server.on_once("m=user&a=help&id=4&", R"({"b": 1, "t": ""})");
    ASSERT_NO_FATAL_FAILURE(enter());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        choose(4);
        // Not mode 1's text under mode 4's label.
        EXPECT_EQ(help_text(), "");
        // The cache is indexed by the mode number itself, unlike forge_modes(), which starts at 0.
        // An empty entry means that the text is still to be asked for, which is why neither a
        // failed nor an empty answer may count as fetched.
        EXPECT_EQ(forge().help_cache()[4], "");
        // Leaves mode 4, since choosing it again while it is current would be no switch and would
        // ask nothing.
        choose(1);
    }
    choose(4);
    EXPECT_NE(help_text().find("幸运传承"), std::string::npos) << help_text();
    choose(1);
    choose(4);
    // Two attempts without a text and one with it make 3; the last visit is served from the cache.
    EXPECT_EQ(count_of("m=user&a=help&id=4"), 3u);
    EXPECT_EQ(count_of("m=user&a=help&id=1"), 1u);
}

TEST_F(ForgeRoad, AModeChosenDuringTheHelpWaitIsTheOneShown) {
    // Mode 5's help is slow; mode 6 is chosen while it is fetched.
    test_support::AnswerGate gate;
    server.on_once("m=user&a=help&id=5&", gate.hold(R"({"b": 1, "t": "黑铁帮助"})"));
    ASSERT_NO_FATAL_FAILURE(enter());
    bool switched = false;
    // Runs inside choose(5) below, so the choice of mode 6 is nested in the wait of mode 5. When
    // the gate opens, choose(5) goes on and must not put its own label, help or cost over those of
    // mode 6.
    QTimer::singleShot(150, [&] {
        choose(6);
        put(5101);
        switched = true;
        gate.open();
    });
    choose(5);
    ASSERT_TRUE(switched) << "the timer ran during the help request";
    EXPECT_EQ(forge().mode(), 6);
    EXPECT_EQ(main.label("标签_锻造模式").caption(), "当前模式：装备升级");
    EXPECT_NE(help_text().find("装备升级"), std::string::npos) << help_text();
    // The late text is not shown but still kept under its own mode, so the wait was not for
    // nothing.
    EXPECT_EQ(forge().help_cache()[5], "黑铁帮助");
    // Mode 6's cost of the main material put after the switch: (5 + 1) x 6 x 2000.
    EXPECT_EQ(forge().cost_label().text(), "72000 金币");
    EXPECT_EQ(cell_ids(), (std::vector<std::int32_t>{5101, 0, 0}));
    ASSERT_TRUE(put(5104));
    run();
    // The run uses mode 6 as well: "heequip" with both ids, not the "equipup" of mode 5, whose
    // choice was the last to return.
    EXPECT_EQ(requests().back(), "m=dj&a=heequip&ida=5101&idb=5104");
}

} // namespace
