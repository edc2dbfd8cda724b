// The HP bar and the hunting scene's figures on a sprite canvas: what the
// bar shows for a value and where its text stands, the plate and name of a
// figure by the length of its name, the hero's fight countdown, a renamed
// hero's plate, and a walk whose objects all arrive together.
#include "combat/combat_globals.h"
#include "combat/hero_walker_sprite.h"
#include "combat/hp_bar_sprite.h"
#include "combat/monster_sprite.h"
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/services/service.h"
#include "platform/event.h"
#include "platform/form_library.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/numbered_ui_package.h"
#include "tests/support/temp_program_dir.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::wait_until;

// Must equal the "window" value in the form below. The fixture loads the window by this name and
// binds and unbinds handlers under it.
constexpr const char* kWindow = "SceneSpritesTestWindow";

void register_test_form() {
    // A function-local static is initialised once per process, so the form is added by the first
    // test and later tests only see the stored result again.
    static const bool registered = platform::add_form_file("scene_sprites_test_window.json", R"({
        "window": "SceneSpritesTestWindow",
        "form": {"id": 1, "place": [0, 0, 600, 300]},
        "controls": [{"id": 2, "name": "canvas", "kind": "sprite_canvas", "place": [0, 0, 600, 300],
                      "events": {"move_finished": "scene_move_finished"}}]})");
    ASSERT_TRUE(registered);
}

// The ui package of these tests: entry n is a picture n pixels wide, so a
// plate's width names the picture it shows.
class SceneSpritesTest : public ::testing::Test {
protected:
    // Global state is reset first and the window loaded last, so the canvas begins with the
    // numbered pictures in place and nothing left over from the test before.
    void SetUp() override {
        register_test_form();
        platform::set_exit_when_last_window_destroyed(false);
        core::reset_globals();
        core::reset_services();
        combat::reset_combat_globals();
        test_support::install_numbered_ui_package(m_dir);
        m_window = platform::load_window(kWindow);
        m_canvas = platform::SpriteCanvas(m_window.control("canvas"));
        ASSERT_TRUE(m_canvas.exists());
        // The callback reads m_user when it is called, so a test may change the name after SetUp
        // and the next draw_name sees it. It captures this, so it must not be called once the
        // fixture is gone.
        core::character_services().user_data.set([this] { return test_support::json(m_user); });
    }
    // The window goes before its handlers. Unbinding matters because the next test loads a window
    // of the same name, and a handler bound by the walk test refers to locals of that test.
    void TearDown() override {
        m_window.destroy();
        QCoreApplication::processEvents();
        platform::unbind_all_handlers(kWindow);
        core::clear_resource_packages();
        core::reset_services();
        core::reset_globals();
        combat::reset_combat_globals();
    }

    // The font size is cut to whole points by integer division: 9 at 110 percent, 11 at 125 and 13
    // at 150. Each test sets the scale before it creates a sprite.
    void set_scale(int percent) {
        core::globals().dpi_percent = percent;
        core::globals().default_font.size = 9 * percent / 100;
    }
    // The name is pasted into the JSON unescaped, so it must hold no quote or backslash.
    void set_user_name(const std::string& name) { m_user = R"({"name": ")" + name + R"("})"; }
    // The state is dereferenced unchecked, so the id must name an object that still exists.
    std::string text_of(int id) const { return m_canvas.object_state(id)->text; }

    test_support::TempProgramDir m_dir;
    platform::Window m_window;
    platform::SpriteCanvas m_canvas;
    // An object without a name, until a test calls set_user_name.
    std::string m_user = "{}";
};

// The fill's horizontal zoom is the value's share of the maximum in per mille, times the display
// scale; its vertical zoom is the scale alone. For 60 of 120 at 125 percent that is 500 * 1.25 =
// 625 across and 1250 down.
TEST_F(SceneSpritesTest, BarShowsTheValueItIsGivenWithinItsMaximum) {
    struct Case {
        int percent;
        double maximum;
        double value;
        const char* text;
        int fill_x;
        int fill_y;
    };
    // The cases cover both ends: 1500 of 1000 is cut to the maximum, and a maximum of 0 gives
    // "0/0" with the least fill instead of a division by zero. 3.5 of 7 shows that a fraction
    // above 1 stays in the text.
    const Case cases[] = {
        // Below 1 shows 0, yet one per mille of fill.
        {100, 1000, 0.5, "0/1000", 1, 1000}, {100, 1000, 1500, "1000/1000", 1000, 1000},
        {100, 120, 60, "60/120", 500, 1000}, {125, 120, 60, "60/120", 625, 1250},
        {100, 0, 50, "0/0", 1, 1000},        {100, 7, 3.5, "3.5/7", 500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set_scale(c.percent);
        combat::HpBarSprite bar;
        bar.create(m_canvas, 40, 60);
        bar.set_max(c.maximum);
        bar.set_current(c.value);
        // Of the two bar objects, index 0 is the fill, whose zoom follows the value, and index 1
        // the frame.
        const auto fill = m_canvas.object_state(bar.bar_objects()[0]);
        EXPECT_EQ(fill->zoom_x, c.fill_x);
        EXPECT_EQ(fill->zoom_y, c.fill_y);
        // The frame keeps the zoom of the display scale.
        EXPECT_EQ(m_canvas.object_state(bar.bar_objects()[1])->zoom_x, c.percent * 10);
        // The text is drawn seven times. The six copies in colour 0 form an outline, and the last
        // one, in its own colour, sits in the middle of them.
        for (std::size_t i = 0; i < 7; ++i) {
            const auto text = m_canvas.object_state(bar.text_objects()[i]);
            EXPECT_EQ(text->text, c.text);
            EXPECT_EQ(text->text_colour, i == 6 ? 0x0000FFu : 0u) << i;
        }
    }
}

// The text's point lies 16 right of and 12 above the bar's corner before scaling, which at 150
// percent gives the 24 and 18 used here. No value is set, and the expected left edges carry no
// shift for a text width.
TEST_F(SceneSpritesTest, BarBuildsItsPicturesAndTextAroundOnePoint) {
    set_scale(150);
    combat::HpBarSprite bar;
    bar.create(m_canvas, 40, 60, 21);
    // Entry n of the test package is n pixels wide, so these widths prove that the fill uses
    // picture 41 and the frame picture 42. The width reported is the picture's own, without the
    // 150 percent zoom.
    const int widths[] = {41, 42};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto state = m_canvas.object_state(bar.bar_objects()[i]);
        EXPECT_EQ(state->tag, "boss");
        EXPECT_EQ(state->width, widths[i]) << "ui picture";
        EXPECT_EQ(state->left, 40);
        EXPECT_EQ(state->layer, 21);
    }
    // In the order of the text copies, so entry i belongs to text_objects()[i]. The closing {0, 0}
    // is the copy in the middle.
    const std::pair<int, int> offsets[] = {{-1, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {0, 0}};
    for (std::size_t i = 0; i < 7; ++i) {
        const auto state = m_canvas.object_state(bar.text_objects()[i]);
        // Offsets are whole pixels at every scale; the point is scaled.
        EXPECT_EQ(state->left, 40 + 24 + offsets[i].first) << i;
        EXPECT_EQ(state->top, 60 - 18 + offsets[i].second) << i;
        EXPECT_EQ(state->layer, 21);
    }
}

// The position depends on the number of bytes in the text, not on the value. Going from 500 to 600
// keeps 8 bytes and must leave the text alone, while 999 to 1000 adds a digit and must centre it
// again.
TEST_F(SceneSpritesTest, BarTextMovesOnlyWhenItsWidthChanges) {
    struct Case {
        double first;
        double second;
        bool moves;
    };
    // "999/1000" has 8 bytes, "1000/1000" 9.
    const Case cases[] = {{999, 1000, true}, {500, 600, false}, {1000, 999, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        set_scale(100);
        combat::HpBarSprite bar;
        bar.create(m_canvas, 40, 60);
        bar.set_max(1000);
        bar.set_current(c.first);
        // The text block is centred on its point: left edge at half its width.
        const int text = bar.text_objects()[6];
        const int bytes = static_cast<int>(text_of(text).size());
        // Each byte counts 6 pixels wide, so half the width is 3 per byte: 8 bytes start at 56 -
        // 24 = 32 and 9 bytes at 56 - 27 = 29.
        EXPECT_EQ(m_canvas.object_left(text), 40 + 16 - bytes * 3);
        // A text object off its place shows whether the second value moves it.
        m_canvas.move_object(text, 0, 0);
        bar.set_current(c.second);
        // Neither 32 nor 29 is 0, so a left edge other than 0 can only come from set_current
        // placing the text again.
        EXPECT_EQ(m_canvas.object_left(text) != 0, c.moves);
        if (c.moves) {
            EXPECT_EQ(m_canvas.object_left(text), 40 + 16 - static_cast<int>(text_of(text).size()) * 3);
        }
    }
}

// In these cases the class is the name's byte count halved and rounded up, at most 6, with a
// Chinese character counting two bytes. Five letters and three characters both give class 3, and
// 14 letters would give 7 but stay at 6. The padding is 3 for an odd byte count and 6 for an even
// one.
TEST_F(SceneSpritesTest, PlateAndNameFollowTheLengthOfTheName) {
    struct Case {
        int percent;
        std::string name;
        int name_class;
        int padding; // before scaling
    };
    const Case cases[] = {
        {100, "甲", 1, 6},
        {100, "abcde", 3, 3},
        {100, "甲乙丙", 3, 6},
        {110, "abcdefghi", 5, 3},
        {110, "甲乙丙丁戊", 5, 6},
        {150, "abcdefghijk", 6, 3},
        {100, std::string(14, 'a'), 6, 6},
    };
    // Plate widths before scaling, for classes 1 to 6 in order, hence the index name_class - 1.
    const int widths[] = {26, 37, 49, 61, 73, 85};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.percent));
        set_scale(c.percent);
        const auto s = [](int v) { return core::dpi_scale(v); };
        const int w = s(widths[c.name_class - 1]);
        const int p = s(c.padding);

        combat::MonsterSprite monster;
        monster.create(m_canvas);
        monster.set_label(c.name, 100, 40);
        const auto plate = m_canvas.object_state(monster.plate_object());
        // Picture 20 + class is the monster's plate and 30 + class the hero's, so the width shows
        // both the kind of figure and the class that was chosen.
        EXPECT_EQ(plate->width, 20 + c.name_class);
        EXPECT_EQ(plate->left, 100);
        EXPECT_EQ(plate->layer, 10);
        EXPECT_EQ(plate->zoom_x, c.percent * 10);
        // A monster scales the product of class and 12.
        EXPECT_EQ(monster.name().x(), 100 + w - s(c.name_class * 12) - p);
        EXPECT_EQ(monster.name().y(), 40 + s(7));
        EXPECT_EQ(monster.name().text(), c.name);
        EXPECT_EQ(m_canvas.layer(monster.name().copies()[6]), 10);
        // The monster leaves the canvas before the hero is drawn. The plate's id is still at hand
        // because its state was read earlier.
        monster.remove();
        EXPECT_FALSE(m_canvas.object_exists(plate->id));

        // The combat globals record that a hero plate was drawn. Without this reset the hero of
        // the previous case would leave its mark on this one.
        combat::reset_combat_globals();
        set_user_name(c.name);
        combat::HeroWalkerSprite hero;
        hero.set_canvas(m_canvas);
        hero.create(200, 50);
        hero.draw_name();
        const auto hero_plate = m_canvas.object_state(hero.figure_object());
        EXPECT_EQ(hero_plate->width, 30 + c.name_class);
        // The plate is centred on the hero's point.
        EXPECT_EQ(hero_plate->left, 200 - w / 2);
        EXPECT_EQ(hero_plate->layer, 20);
        // The hero scales 12 first.
        EXPECT_EQ(hero.name().x(), 200 - w / 2 + w - c.name_class * s(12) - p);
        EXPECT_EQ(hero.name().y(), 50 + s(7));
        // The bar starts 16 left of the hero's point, and its text point lies 16 right of the
        // bar's edge, so the text ends up centred on the hero at each scale.
        EXPECT_EQ(m_canvas.object_left(hero.hp_bar().bar_objects()[0]), 200 - s(16));
        EXPECT_EQ(m_canvas.object_top(hero.hp_bar().bar_objects()[0]), 50 - s(5));
        EXPECT_EQ(m_canvas.layer(hero.hp_bar().bar_objects()[0]), 21);
    }
}

// No bytes would give class 0, for which there is no plate, so class 1 is the floor: picture 31,
// and half of its width 26 is the 13 taken off the centre.
TEST_F(SceneSpritesTest, AnEmptyHeroNameTakesTheSmallestPlate) {
    set_scale(100);
    set_user_name("");
    combat::HeroWalkerSprite hero;
    hero.set_canvas(m_canvas);
    hero.create(200, 50);
    hero.draw_name();
    EXPECT_EQ(m_canvas.object_width(hero.figure_object()), 31);
    EXPECT_EQ(m_canvas.object_left(hero.figure_object()), 200 - 13);
    // Even an empty name counts as drawn.
    EXPECT_EQ(combat::combat_globals().hero_name_plate_drawn, 1);
}

// start_fight sets state 3 with a countdown of 2, and each update_state takes one off. When it
// reaches 0 the state becomes 4 and the overlay is hidden in that same tick.
TEST_F(SceneSpritesTest, FightCountsDownTwoTicksAfterItStarts) {
    set_scale(100);
    set_user_name("甲乙");
    combat::HeroWalkerSprite hero;
    hero.set_canvas(m_canvas);
    hero.create(200, 50);
    hero.draw_name();
    const int overlay = hero.fight_overlay();
    EXPECT_EQ(m_canvas.object_state(overlay)->width, 17) << "ui picture 17";
    EXPECT_EQ(m_canvas.layer(overlay), 21);

    // Each step is a closure returning the state, since the steps drive the hero in different
    // ways: with a tick, with a tick carrying a value, or by starting the fight.
    struct Step {
        const char* what;
        std::function<int()> run;
        int state;
        int countdown;
        bool overlay;
    };
    // The order matters, because every step goes on from the state the one before it left. A
    // further tick in state 4 changes nothing; only the value 0 leads out of it to state 0.
    const Step steps[] = {
        {"resting, no value", [&] { return hero.update_state(); }, 1, 0, false},
        {"start",
         [&] {
             hero.start_fight();
             return hero.state();
         },
         3, 2, true},
        {"first tick", [&] { return hero.update_state(); }, 3, 1, true},
        {"second tick", [&] { return hero.update_state(); }, 4, 0, false},
        {"target dead", [&] { return hero.update_state(); }, 4, 0, false},
        {"searching", [&] { return hero.update_state(0); }, 0, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.run(), step.state);
        EXPECT_EQ(hero.state(), step.state);
        EXPECT_EQ(hero.countdown(), step.countdown);
        EXPECT_EQ(m_canvas.object_visible(overlay), step.overlay);
        // The place is checked only while the overlay shows: 7 left of and 50 above the hero's
        // centre.
        if (step.overlay) {
            EXPECT_EQ(m_canvas.object_left(overlay), hero.centre_x() - 7);
            EXPECT_EQ(m_canvas.object_top(overlay), hero.centre_y() - 50);
        }
    }
}

TEST_F(SceneSpritesTest, ANewNameRedrawsThePlateInPlaceAndTheSameNameNothing) {
    set_scale(150);
    set_user_name("甲");
    combat::HeroWalkerSprite hero;
    hero.set_canvas(m_canvas);
    hero.create(300, 60);
    hero.draw_name();
    hero.set_hp(100, 100);
    // Taken after the first drawing and set_hp, so the list already holds plate, name and bar. An
    // equal list after the second name proves that nothing was added or left behind.
    const auto objects = m_canvas.objects();
    const auto bar = m_canvas.object_state(hero.hp_bar().bar_objects()[0]);

    set_user_name("甲乙丙");
    hero.draw_name();
    EXPECT_EQ(m_canvas.objects(), objects) << "the same objects, one plate, one bar";
    const int w = core::dpi_scale(49);
    const auto plate = m_canvas.object_state(hero.figure_object());
    EXPECT_EQ(plate->width, 33) << "the plate of class 3";
    EXPECT_EQ(plate->left, 300 - w / 2) << "on the same centre";
    EXPECT_EQ(plate->top, 60);
    EXPECT_EQ(hero.name().text(), "甲乙丙");
    EXPECT_EQ(hero.name().x(), 300 - w / 2 + w - 3 * core::dpi_scale(12) - core::dpi_scale(6));
    EXPECT_EQ(text_of(hero.name().copies()[6]), "甲乙丙");
    // The bar hangs on the hero's centre, not on the plate's edge, so a wider plate must not shift
    // it.
    EXPECT_EQ(m_canvas.object_state(hero.hp_bar().bar_objects()[0])->left, bar->left);

    // The same name again changes nothing, even where something moved.
    m_canvas.move_object(hero.figure_object(), 5, 5);
    hero.draw_name();
    // A redraw would have put the plate back around x = 300, so the 5 shows that draw_name stopped
    // at the unchanged name.
    EXPECT_EQ(m_canvas.object_left(hero.figure_object()), 5);
}

TEST_F(SceneSpritesTest, AWalkBringsPlateNameAndBarInTheSameTick) {
    set_scale(100);
    set_user_name("甲乙");
    combat::HeroWalkerSprite hero;
    hero.set_canvas(m_canvas);
    hero.create(200, 50);
    hero.draw_name();
    hero.set_hp(80, 100);

    // Every object that makes up the figure: the plate, all copies of the name, both bar pictures
    // and all copies of the bar's text.
    std::vector<int> group{hero.figure_object()};
    for (const int id : hero.name().copies()) {
        group.push_back(id);
    }
    for (const int id : hero.hp_bar().bar_objects()) {
        group.push_back(id);
    }
    for (const int id : hero.hp_bar().text_objects()) {
        group.push_back(id);
    }
    // Read after set_hp, because that call centres the bar's text and would otherwise count as
    // part of the walk.
    std::vector<std::pair<int, int>> before;
    for (const int id : group) {
        before.emplace_back(m_canvas.object_left(id), m_canvas.object_top(id));
    }
    // When the plate arrives, nothing of the figure may still be moving.
    bool arrived = false;
    std::vector<int> still_moving;
    // The event names the object that finished. Looking at the whole group inside the plate's own
    // event catches a part that arrives even slightly later, which a check after the wait could
    // miss.
    platform::bind_handler(kWindow, "scene_move_finished", [&](const platform::Event& e) {
        if (e.object == hero.figure_object()) {
            arrived = true;
            for (const int id : group) {
                if (m_canvas.object_moving(id)) {
                    still_moving.push_back(id);
                }
            }
        }
    });
    // The two axes differ in length and sign, so a swapped or dropped axis fails the checks below.
    const int dx = 30;
    const int dy = -12;
    // walk_to takes the target number and then the new centre as an absolute point, hence the sum
    // with the present centre.
    hero.walk_to(2, hero.centre_x() + dx, hero.centre_y() + dy);
    EXPECT_EQ(hero.state(), combat::HeroWalkerSprite::walking);
    EXPECT_EQ(hero.target(), 2);
    // Ends the test if the plate never arrives, since the positions below mean something only
    // after the walk.
    ASSERT_TRUE(wait_until([&] { return arrived; }));
    EXPECT_TRUE(still_moving.empty());
    for (std::size_t i = 0; i < group.size(); ++i) {
        EXPECT_EQ(m_canvas.object_left(group[i]), before[i].first + dx) << i;
        EXPECT_EQ(m_canvas.object_top(group[i]), before[i].second + dy) << i;
    }
}

} // namespace
