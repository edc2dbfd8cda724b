// Item cells on a grid canvas of the main window, read back as canvas
// objects: captions, pictures, marks, merging by id, mirroring, effects,
// dimming, hit tests and the bubble they open.
#include "core/core_data.h"
#include "core/globals.h"
#include "core/item_cell.h"
#include "core/item_tooltip.h"
#include "core/json_codec.h"
#include "core/resource_pack.h"
#include "core/services/items.h"
#include "core/window_forms.h"
#include "platform/controls.h"
#include "platform/form_library.h"
#include "platform/lifetime.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_program_dir.h"

#include <QCoreApplication>

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Thrown by the exit hook of SetUp, so a call that would end the program unwinds into the running
// test instead of ending the process.
struct Ended {
    int code;
};

using test_support::json;

// The itemid of a record counts from 1 in this list: 1 is 药, 2 is 剑, up to 6 for 符文. An itemid of
// 99 therefore has no template. Pictures are texts here and are read back as numbers.
constexpr const char* kItems = R"([
    {"name": "药", "aclass": "道具", "bclass": "杂物", "picture": "5"},
    {"name": "剑", "aclass": "装备", "bclass": "武器", "picture": "6"},
    {"name": "天书", "aclass": "装备", "bclass": "天书", "picture": "7"},
    {"name": "宝石", "aclass": "装备", "bclass": "石头", "lvl": 3, "picture": "8"},
    {"name": "链", "aclass": "装备", "bclass": "项链", "picture": "9"},
    {"name": "符文", "aclass": "装备", "bclass": "宝石", "picture": "0"}])";

constexpr const char* kCellWindow = "ItemCellTestWindow";

// Forms are registered once per process; later calls reuse the stored result, so a failed
// registration is reported again in each test. The && adds the test form after the program's own
// and skips it when those fail.
void register_test_forms() {
    static const bool registered =
        core::register_window_forms() &&
        // The definitions are UTF-8, as the form files are.
        platform::add_form_file("item_cell_test_window.json", reinterpret_cast<const char*>(u8R"({
        "window": "ItemCellTestWindow",
        "form": {"id": 1, "place": [100, 50, 800, 600]},
        "controls": [
            {"id": 2, "name": "外形框_角色信息", "kind": "shape_box", "place": [246, 84, 500, 500]},
            {"id": 3, "name": "grid", "kind": "sprite_canvas", "place": [0, 0, 600, 400]},
            {"id": 4, "name": "选择框_显示装备对比", "kind": "check_box", "place": [620, 10, 150, 22]}]})"));
    ASSERT_TRUE(registered);
}

class ItemCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_forms();
        // TearDown destroys the windows while further tests may still have to run, so losing the
        // last one must not end the application.
        platform::set_exit_when_last_window_destroyed(false);
        core::reset_globals();
        // At 100 percent the scaled sizes equal the plain pixel numbers the tests expect, such as
        // the 160 between the two bubbles.
        core::globals().dpi_percent = 100;
        core::reset_services();
        std::error_code ec;
        // The built data directory is linked into the temporary one before the packages are
        // registered. With an error_code a failed link is reported by the assertion rather than
        // thrown.
        std::filesystem::create_directory_symlink(std::filesystem::path(QUARVEL_BINARY_DIR) / "bin" / "data",
                                                  m_dir.path() / "data", ec);
        ASSERT_FALSE(ec) << ec.message();
        platform::set_exit_hook([](int code) { throw Ended{code}; });
        core::clear_resource_packages();
        core::register_resource_packages();
        core::core_data_tables().item_table = json(kItems);
        m_window = platform::load_window(kCellWindow);
        ASSERT_TRUE(m_window.exists());
        ASSERT_TRUE(core::item_tooltip_a().create());
        ASSERT_TRUE(core::item_tooltip_b().create());
        m_canvas = platform::SpriteCanvas(m_window.control("grid"));
    }
    // Windows go first, and pending events are delivered while globals, services and the exit hook
    // are still in place. The bubbles and the grid list outlive a test, so they are reset before
    // the next one can meet objects of destroyed windows.
    void TearDown() override {
        for (const auto& window : platform::loaded_windows()) {
            window.destroy();
        }
        QCoreApplication::processEvents();
        core::item_tooltip_a() = core::ItemTooltip();
        core::item_tooltip_b() = core::ItemTooltip();
        core::clear_item_grids();
        core::reset_core_data_tables();
        core::clear_resource_packages();
        core::reset_services();
        core::reset_globals();
        platform::set_exit_hook(nullptr);
        platform::reset_lifetime_for_tests();
    }

    // A fresh cell of 36 x 33 at (x, y).
    std::unique_ptr<core::ItemCell> cell(int id, int x = 40, int y = 40) const {
        // The default cell spans 40 to 76 across and 40 to 73 down, the edges the hover test
        // probes. The caller owns the cell, while its sprites are drawn on the shared canvas.
        auto c = std::make_unique<core::ItemCell>();
        c->create(m_canvas, id, x, y, 36, 33);
        return c;
    }
    // An object number the canvas does not know gives a default state instead of a failure. That
    // is why visible() asks object_exists first.
    platform::SpriteObjectState state(int object) const {
        return m_canvas.object_state(object).value_or(platform::SpriteObjectState{});
    }
    bool visible(int object) const { return m_canvas.object_exists(object) && state(object).visible; }
    // The caption's text and colour, "" when the cell has none.
    std::pair<std::string, std::uint32_t> caption(const core::ItemCell& c) const {
        const auto& sprites = c.caption_sprites();
        if (sprites.empty()) {
            return {"", 0};
        }
        // A caption is seven sprites: six in colour 0 on layer 1100, then the one in the caption's
        // own colour, which is the one returned. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_EQ(sprites.size(), 7u);
        for (std::size_t i = 0; i + 1 < sprites.size(); ++i) {
            EXPECT_EQ(state(sprites[i]).text_colour, 0u);
            EXPECT_EQ(state(sprites[i]).layer, 1100);
        }
        const auto last = state(sprites.back());
        return {last.text, last.text_colour};
    }

    // Declared first, so it is destroyed last, after the window and canvas handles.
    test_support::TempProgramDir m_dir;
    platform::Window m_window;
    platform::SpriteCanvas m_canvas;
};

TEST_F(ItemCellTest, CaptionsPicturesAndCounts) {
    struct Case {
        const char* what;
        const char* record;
        bool filled;
        const char* caption;
        std::uint32_t colour;
        std::int64_t picture;
        const char* name;
    };
    // 150000 is 15 times 10000 and reads 15万. For the sword x1 5 and x2 3 make 8 and xhp 25 adds
    // 2, giving +10. The book's x3 40 and x5 40 make 80, shown as 8%. In the magic gem xmp 1 adds
    // nothing to x1 2. Picture 2640 is drawn both when the template is missing and when its
    // picture is 0.
    const Case cases[] = {
        {"a single item", R"({"id": 1, "itemid": 1, "num": 1})", true, "", 0, 5, "药"},
        {"a stack of 2", R"({"id": 1, "itemid": 1, "num": 2})", true, "2", 0xFFFFFF, 5, "药"},
        {"a large stack", R"({"id": 1, "itemid": 1, "num": 150000})", true, "15万", 0xFFFFFF, 5, "药"},
        {"count 0: drawn, yet empty", R"({"id": 1, "itemid": 1, "num": 0})", false, "", 0, 5, "药"},
        {"bonus total", R"({"id": 1, "itemid": 2, "num": 1, "x1": 5, "x2": 3, "xhp": 25})", true, "+10",
         0x00FFFF, 6, "剑"},
        {"no bonus", R"({"id": 1, "itemid": 2, "num": 1})", true, "", 0, 6, "剑"},
        {"heavenly book of Taoism", R"({"id": 1, "itemid": 3, "num": 1, "x3": 40, "x5": 40})", true, "8%",
         0x00FFFF, 2661, "道术天书"},
        {"heavenly book without talents", R"({"id": 1, "itemid": 3, "num": 1})", true, "0%", 0x00FFFF, 7,
         "天书"},
        {"magic gem", R"({"id": 1, "itemid": 4, "num": 1, "xmp": 1, "x1": 2})", true, "+2", 0x00FFFF, 583,
         "宝石"},
        {"life gem", R"({"id": 1, "itemid": 4, "num": 1, "xhp": 1})", true, "", 0, 588, "宝石"},
        {"no template", R"({"id": 1, "itemid": 99, "num": 3})", true, "3", 0xFFFFFF, 2640, ""},
        {"no picture", R"({"id": 1, "itemid": 6, "num": 1})", true, "", 0, 2640, "符文"},
    };
    int x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // x grows before each cell is made, so cells start at 40, 80 and so on; the twelfth ends
        // at 480 + 36 = 516, inside the canvas width of 600.
        auto item = cell(5, x += 40, 40);
        item->set_item(json(c.record));
        EXPECT_EQ(item->has_item(), c.filled);
        EXPECT_EQ(item->item_id(), c.filled ? 1 : 0);
        EXPECT_EQ(caption(*item), std::make_pair(std::string(c.caption), c.colour));
        EXPECT_EQ(item->picture(), c.picture);
        EXPECT_TRUE(visible(item->icon_sprite()));
        EXPECT_EQ(item->item_template().member("name").as_text(), c.name);
    }
}

TEST_F(ItemCellTest, ANegativeCountEmptiesAndIdZeroOnlyCounts) {
    auto item = cell(5);
    item->set_item(json(R"({"id": 7, "itemid": 1, "num": 9, "suo": 1})"));
    ASSERT_EQ(caption(*item).first, "9");
    item->set_item(json(R"({"id": 7, "num": -1})"));
    EXPECT_FALSE(item->has_item());
    EXPECT_TRUE(item->record().is_null());
    EXPECT_FALSE(visible(item->icon_sprite()));
    EXPECT_FALSE(visible(item->item_lock_sprite()));
    EXPECT_TRUE(item->caption_sprites().empty());
    EXPECT_TRUE(item->is_locked()) << "the lock flag outlives the item";

    auto other = cell(6, 100, 40);
    // With id 0 the count is taken over but neither record nor picture follows, although itemid 1
    // has a template.
    other->set_item(json(R"({"id": 0, "itemid": 1, "num": 4})"));
    EXPECT_EQ(other->count(), 4);
    EXPECT_EQ(other->item_id(), 0);
    EXPECT_TRUE(other->record().is_null());
    EXPECT_EQ(other->picture(), 0) << "nothing drawn";
    EXPECT_EQ(state(other->icon_sprite()).width, 0);
}

TEST_F(ItemCellTest, ARecordForTheShownIdMergesIntoIt) {
    auto item = cell(5);
    item->set_item(json(R"({"id": 7, "itemid": 3, "num": 1, "x3": 40, "username": "甲", "suo": 1})"));
    ASSERT_EQ(item->item_template().member("name").as_text(), "道术天书");

    // Only the count: everything else stays, the prefix does not double,
    // a new item number is not looked at.
    item->set_item(json(R"({"id": 7, "itemid": 1, "num": 5})"));
    EXPECT_EQ(item->count(), 5);
    EXPECT_EQ(item->record().member("x3").as_int64(), 40);
    EXPECT_EQ(item->record().member("username").as_text(), "甲");
    EXPECT_EQ(item->record().member("itemid").as_int64(), 3);
    EXPECT_EQ(item->item_template().member("name").as_text(), "道术天书");
    EXPECT_TRUE(item->is_locked());

    // Without a count the held one stays and the cell stays filled.
    item->set_item(json(R"({"id": 7, "x1": 50, "suo": 0})"));
    EXPECT_EQ(item->count(), 5);
    EXPECT_TRUE(item->has_item());
    // x1 50 now outweighs the x3 40 kept from the first record, so name and picture switch to the
    // attack book. The coefficient is their sum, 50 + 40 = 90.
    EXPECT_EQ(item->item_template().member("name").as_text(), "攻击天书");
    EXPECT_EQ(item->picture(), 2658);
    EXPECT_FALSE(item->is_locked());
    EXPECT_EQ(item->record().member("suo").type(), core::json_text);
    EXPECT_EQ(item->coefficient(), 90);
}

TEST_F(ItemCellTest, BindingZeroOrOneSetsTheMirror) {
    auto item = cell(5);
    struct Step {
        int binding;
        platform::SpriteMirror mirror;
    };
    // Binding 2 leaves the mirror alone: after 0 it stays none, after 1 it stays left_right. The
    // steps share id 7 and run on one cell, so each starts from the mirror the one before has
    // left.
    const Step steps[] = {{1, platform::SpriteMirror::left_right},
                          {0, platform::SpriteMirror::none},
                          {2, platform::SpriteMirror::none},
                          {1, platform::SpriteMirror::left_right},
                          {2, platform::SpriteMirror::left_right}};
    for (const auto& s : steps) {
        item->set_item(
            json(("{\"id\": 7, \"itemid\": 2, \"num\": 1, \"binding\": " + std::to_string(s.binding) + "}")
                     .c_str()));
        EXPECT_EQ(m_canvas.mirror(item->icon_sprite()), s.mirror) << s.binding;
    }
    // Clearing the cell resets neither the mirror nor the last binding value.
    item->clear();
    EXPECT_EQ(m_canvas.mirror(item->icon_sprite()), platform::SpriteMirror::left_right);
    EXPECT_EQ(item->binding(), 2);
}

TEST_F(ItemCellTest, EffectPlaysForNecklaceLuckButNotForRunes) {
    auto necklace = cell(5);
    necklace->set_item(json(R"({"id": 7, "itemid": 5, "num": 1, "x6": 1})"));
    const auto effect = state(necklace->effect_sprite());
    EXPECT_EQ(effect.tag, "特效");
    EXPECT_TRUE(effect.visible);
    EXPECT_EQ(effect.frame_count, 14);
    EXPECT_TRUE(effect.animating);
    EXPECT_EQ(effect.tint_colour, 0x00FFFFu);
    EXPECT_EQ(effect.tint_percent, 100);
    EXPECT_EQ(effect.top, 38);
    // The ids differ from step to step, so each record replaces the item instead of merging into
    // it. The effect sprite is hidden for x6 0 and the same object is shown again for x6 2.
    const int sprite = necklace->effect_sprite();
    necklace->set_item(json(R"({"id": 8, "itemid": 5, "num": 1, "x6": 0})"));
    EXPECT_FALSE(visible(sprite));
    necklace->set_item(json(R"({"id": 9, "itemid": 5, "num": 1, "x6": 2})"));
    EXPECT_EQ(necklace->effect_sprite(), sprite) << "made once";
    EXPECT_TRUE(visible(sprite));

    auto rune = cell(6, 100, 40);
    rune->set_item(json(R"({"id": 7, "itemid": 6, "num": 1, "g1": 5, "g2": 3})"));
    EXPECT_FALSE(visible(rune->effect_sprite()));
}

TEST_F(ItemCellTest, CollectionCellsDarkenAllButEquipmentWithABonus) {
    struct Case {
        const char* record;
        int percent;
    };
    // The medicine is no equipment and the plain sword has no bonus, so both are tinted 55 percent
    // towards colour 0; x4 1 is enough to keep the other sword untinted.
    const Case cases[] = {{R"({"id": 1, "itemid": 1, "num": 1})", 55},
                          {R"({"id": 1, "itemid": 2, "num": 1})", 55},
                          {R"({"id": 1, "itemid": 2, "num": 1, "x4": 1})", 0}};
    for (const auto& c : cases) {
        auto item = cell(905);
        item->set_item(json(c.record));
        EXPECT_EQ(state(item->icon_sprite()).tint_percent, c.percent) << c.record;
        EXPECT_EQ(state(item->icon_sprite()).tint_colour, 0u);
    }
    auto bag = cell(5);
    bag->set_item(json(R"({"id": 1, "itemid": 1, "num": 1})"));
    EXPECT_EQ(state(bag->icon_sprite()).tint_percent, 0);
}

TEST_F(ItemCellTest, MarksAndFramesByCellId) {
    auto gem_seat = cell(1505);
    // Cell 1505 gets its lock mark on creation, hidden until show_cell_lock; a bag cell has none
    // and reports 0.
    ASSERT_NE(gem_seat->cell_lock_sprite(), 0);
    EXPECT_EQ(state(gem_seat->cell_lock_sprite()).tag, "格子锁标志");
    EXPECT_FALSE(visible(gem_seat->cell_lock_sprite()));
    gem_seat->show_cell_lock(true);
    EXPECT_TRUE(visible(gem_seat->cell_lock_sprite()));
    EXPECT_EQ(cell(5)->cell_lock_sprite(), 0);

    auto gift = cell(1701);
    gift->set_item(json(R"({"id": 1, "itemid": 1, "num": 1, "suo": 1})"));
    EXPECT_TRUE(visible(gift->frame_sprite()));
    EXPECT_GT(state(gift->frame_sprite()).width, 0);
    EXPECT_TRUE(visible(gift->item_lock_sprite()));
    EXPECT_TRUE(gift->is_locked());
    gift->clear();
    EXPECT_FALSE(visible(gift->frame_sprite()));

    auto bag = cell(5);
    bag->set_item(json(R"({"id": 1, "itemid": 1, "num": 1})"));
    EXPECT_EQ(state(bag->frame_sprite()).width, 0);
    EXPECT_EQ(state(bag->frame_sprite()).tag, "底图边框");
}

TEST_F(ItemCellTest, HoverIsStrictAndOpensTheBubbleOnce) {
    auto item = cell(5, 40, 40);
    EXPECT_FALSE(item->hover(50, 50)) << "empty";
    item->set_item(json(R"({"id": 1, "itemid": 1, "num": 1})"));
    // With a cell of 36 x 33 at (40, 40) the edges are 40 and 40 + 36 = 76 across, 40 and 40 + 33
    // = 73 down. A point on an edge is outside; (41, 41) and (75, 72) below are the corner points
    // just inside.
    const struct {
        int x;
        int y;
    } edges[] = {{40, 50}, {76, 50}, {50, 40}, {50, 73}};
    for (const auto& e : edges) {
        EXPECT_FALSE(item->hover(e.x, e.y)) << e.x << "," << e.y;
    }
    EXPECT_TRUE(core::item_tooltip_a().parked());
    EXPECT_TRUE(item->hover(41, 41));
    EXPECT_FALSE(core::item_tooltip_a().parked());
    EXPECT_TRUE(visible(item->focus_sprite()));
    // Parks the bubble by hand while the cell still counts the pointer as inside. The next hover
    // returns true without opening it, which shows that opening happens on entry.
    core::item_tooltip_a().show(0, 0, 0, {});
    EXPECT_TRUE(item->hover(75, 72));
    EXPECT_TRUE(core::item_tooltip_a().parked()) << "shown once per entry";

    // Opened by hand, since nothing is compared for this medicine, to show that leaving the cell
    // parks the second bubble too.
    core::item_tooltip_b().show(10, 10, 20, "b");
    EXPECT_FALSE(item->hover(200, 200));
    EXPECT_TRUE(core::item_tooltip_a().parked());
    EXPECT_TRUE(core::item_tooltip_b().parked());
    EXPECT_FALSE(visible(item->focus_sprite()));
    EXPECT_FALSE(item->pointer_inside());
}

TEST_F(ItemCellTest, SelectionAndRightClick) {
    auto item = cell(5, 40, 40);
    EXPECT_EQ(item->select_at(50, 50, 0), 0) << "empty";
    item->set_item(json(R"({"id": 1, "itemid": 1, "num": 1})"));
    // The third argument is matched with the cell id. On the edge the answer is -1; inside,
    // passing the cell's own id 5 gives 0 and no selection, while passing 0 gives 5 and shows the
    // selection sprite.
    EXPECT_EQ(item->select_at(40, 50, 0), -1);
    EXPECT_EQ(item->select_at(50, 50, 5), 0);
    EXPECT_FALSE(visible(item->selection_sprite()));
    EXPECT_EQ(item->select_at(50, 50, 0), 5);
    EXPECT_TRUE(visible(item->selection_sprite()));
    item->deselect();
    EXPECT_FALSE(visible(item->selection_sprite()));

    // A filled bag cell uses its item on a right click (the item action
    // tests show that); an empty one claims the click and sends nothing.
    item->clear();
    EXPECT_FALSE(item->right_click(10, 10));
    EXPECT_TRUE(item->right_click(50, 50));
    auto material = cell(202, 100, 40);
    material->set_item(json(R"({"id": 2, "itemid": 1, "num": 3})"));
    EXPECT_TRUE(material->right_click(110, 50));
    EXPECT_FALSE(material->has_item());
}

TEST_F(ItemCellTest, TheCellIdChoosesTheFooter) {
    struct Case {
        int id;
        const char* footer_start;
    };
    // Pairs such as 300 and 301 or 600 and 601 stand on both sides of a range border. The record
    // is the same for each case, so the cell id alone decides which footer is shown.
    const Case cases[] = {{5, "<白>价格："},  {300, "<白>价格："}, {301, "<紫>★"},  {401, "<紫>★捐"},
                          {600, "<紫>★捐"},   {601, "<白>价格："}, {1231, "<紫>★"}, {1201, "<白>价格："},
                          {2001, "<灰>今天"}, {2101, "<白>价格："}};
    for (const auto& c : cases) {
        auto item = cell(c.id);
        item->set_item(json(R"({"id": 1, "itemid": 1, "num": 2, "type": 1, "username": "乙", "getway": "捐",
                                "getdate": "今天", "pirce": 0})"));
        const std::string text = item->tooltip_text();
        EXPECT_NE(text.find("<br><尾>" + std::string(c.footer_start)), std::string::npos)
            << c.id << ": " << text;
    }
}

TEST_F(ItemCellTest, BubblePlaceFollowsTheCellIdFromTheCharacterFrame) {
    // The offsets 246 and 84 repeat the place of 外形框_角色信息 in the test form and must change with
    // it.
    const int wx = m_window.left() + 246;
    const int wy = m_window.top() + 84;
    struct Case {
        int id;
        int left;
        int top;
    };
    // Cells at (40, 40), a bubble 100 high: the base top is wy + 113.
    const Case cases[] = {{5, wx + 235, wy + 113},    {202, wx - 5, wy + 113},    {1505, wx + 170, wy + 213},
                          {1801, wx + 172, wy + 213}, {1711, wx - 5, wy + 228},   {1705, wx + 271, wy + 373},
                          {735, wx - 20, wy + 318},   {2001, wx + 280, wy + 233}, {450, wx - 5, wy + 158}};
    // The cells need no item for this. For cell 5, left is 40 - 50 + 245 = 235 from the frame. For
    // 1505 the height counts too: top is 113 + 200 - 100 = 213, so a taller bubble starts higher
    // up.
    for (const auto& c : cases) {
        EXPECT_EQ(cell(c.id)->tooltip_position(100), std::make_pair(c.left, c.top)) << c.id;
    }
}

TEST_F(ItemCellTest, ComparisonBubbleShowsTheWornItemWhenTicked) {
    std::vector<int> asked;
    auto& doll = core::item_services().equipment_doll;
    doll.slot_is_empty.set([&](int slot) {
        asked.push_back(slot);
        return false;
    });
    doll.slot_tooltip_text.set([](int) { return std::string("<头>旧剑<br><尾>"); });
    const platform::CheckBox box(m_window.control("选择框_显示装备对比"));

    struct Case {
        bool ticked;
        int itemid;
        bool compared;
    };
    // Three cases open no comparison: the sword while the box is unticked, the medicine, which is
    // no equipment, and the heavenly book, which is equipment but has no slot on the doll.
    const Case cases[] = {{true, 2, true}, {false, 2, false}, {true, 1, false}, {true, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itemid);
        asked.clear();
        box.set_checked(c.ticked);
        auto item = cell(5);
        item->set_item(
            json(("{\"id\": 1, \"num\": 1, \"itemid\": " + std::to_string(c.itemid) + "}").c_str()));
        ASSERT_TRUE(item->hover(50, 50));
        EXPECT_EQ(core::item_tooltip_b().parked(), !c.compared);
        if (c.compared) {
            EXPECT_EQ(asked, std::vector<int>{1});
            EXPECT_EQ(core::item_tooltip_b().window().left(), core::item_tooltip_a().window().left() - 160);
            EXPECT_EQ(core::item_tooltip_b().window().top(), core::item_tooltip_a().window().top());
        }
        item->hover(0, 0);
        EXPECT_TRUE(core::item_tooltip_a().parked());
        EXPECT_TRUE(core::item_tooltip_b().parked());
    }
}

TEST_F(ItemCellTest, WithoutADollNothingIsCompared) {
    // SetUp has reset the services, so no doll hook is set here; the ticked box and the sword
    // would otherwise meet the conditions for a comparison.
    platform::CheckBox(m_window.control("选择框_显示装备对比")).set_checked(true);
    auto item = cell(5);
    item->set_item(json(R"({"id": 1, "num": 1, "itemid": 2})"));
    ASSERT_TRUE(item->hover(50, 50));
    EXPECT_FALSE(core::item_tooltip_a().parked());
    EXPECT_TRUE(core::item_tooltip_b().parked());
}

} // namespace
