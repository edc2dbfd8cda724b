// Rows of the top-10 boards: a board filled from a list shows names,
// values and share bars against the first row's value; a badge click asks
// for the player's profile.
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/ranking_row_sprite.h"
#include "core/resource_pack.h"
#include "core/services/combat.h"
#include "core/services/economy.h"
#include "core/services/shell.h"
#include "core/services/social.h"
#include "platform/form_library.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/numbered_ui_package.h"
#include "tests/support/temp_program_dir.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Must equal the "window" entry of the form below, since load_window() finds the form by this
// name.
constexpr const char* kWindow = "RankingRowTestWindow";
constexpr std::uint32_t kGroove = 0x291E17;

// SetUp runs for every test, but the static local registers the form once per process and keeps
// the result for the later calls.
void register_test_form() {
    static const bool registered = platform::add_form_file("ranking_row_test_window.json", R"({
        "window": "RankingRowTestWindow",
        "form": {"id": 1, "place": [0, 0, 400, 520]},
        "controls": [{"id": 2, "name": "canvas", "kind": "sprite_canvas", "place": [0, 0, 400, 520]}]})");
    ASSERT_TRUE(registered);
}

using test_support::json;

// The panel that owns the boards of a kind keeps their maximum.
core::Service<std::int64_t(std::int64_t, bool)>& board_owner(int kind) {
    switch (kind) {
    case core::board_illusion_realm:
        return core::combat_services().illusion_realm_panel.board_maximum;
    case core::board_world_boss:
        return core::combat_services().world_boss_panel.board_maximum;
    case core::board_mentor:
        return core::social_services().mentor_panel.board_maximum;
    case core::board_altar:
        return core::economy_services().altar_panel.bar_maximum;
    // The secret realm board has no case of its own and is reached through the default, as is any
    // kind not listed above.
    default:
        return core::combat_services().secret_realm_panel.board_maximum;
    }
}

class RankingRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_form();
        platform::set_exit_when_last_window_destroyed(false);
        core::reset_globals();
        core::globals().dpi_percent = 100;
        test_support::install_numbered_ui_package(m_dir);
        m_window = platform::load_window(kWindow);
        m_canvas = platform::SpriteCanvas(m_window.control("canvas"));
        ASSERT_TRUE(m_canvas.exists());
        // Stands in for the five panels: a call with set stores the value, and either way the
        // current maximum is returned. Kinds serve as indexes from 1 to 5, so element 0 of
        // m_maximum stays unused.
        for (int kind = 1; kind <= 5; ++kind) {
            board_owner(kind).set([this, kind](std::int64_t value, bool set) {
                auto& maximum = m_maximum[static_cast<std::size_t>(kind)];
                if (set) {
                    maximum = value;
                }
                return maximum;
            });
        }
        // Takes the place of the profile panel. Every request from a row has to go by id and
        // without a placement; the ids are kept in click order.
        core::shell_services().show_player_profile.set([this](const core::PlayerProfileRequest& request) {
            EXPECT_TRUE(request.by_id);
            EXPECT_TRUE(request.placement.empty());
            m_profiles.push_back(request.id);
        });
    }
    void TearDown() override {
        // The services go first, because the handlers set above hold a pointer to this fixture.
        core::reset_services();
        m_window.destroy();
        QCoreApplication::processEvents();
        core::clear_resource_packages();
        core::reset_globals();
    }

    // Ten rows of a board placed as every owner places them.
    void create_board(int kind) {
        // Rows are 47 pixels apart, starting at 8, so row 2 begins at y = 55.
        for (int j = 1; j <= 10; ++j) {
            m_rows[static_cast<std::size_t>(j - 1)].create(kind, m_canvas, j, 8, (j - 1) * 47 + 8);
        }
    }
    core::RankingRowSprite& row(int j) { return m_rows[static_cast<std::size_t>(j - 1)]; }

    // The drawn bar of row j: the pixels of its colour along the bar's middle line.
    int drawn_bar(int j, std::uint32_t colour) const {
        // 27 pixels below the row's top lies inside the bar. The count goes by exact colour over
        // the whole canvas width, so it measures a bar only if nothing else on that line has the
        // same colour.
        const int y = (j - 1) * 47 + 8 + 27;
        int count = 0;
        for (int x = 0; x < 400; ++x) {
            count += m_canvas.surface_pixel(x, y) == colour ? 1 : 0;
        }
        return count;
    }

    // Reads the copy at index 6, the same one whose left edge is measured below. The state is
    // dereferenced unchecked, so the row must have been created first.
    std::string label_text(const core::OutlinedLabel& label) const {
        return m_canvas.object_state(label.copies()[6])->text;
    }

    test_support::TempProgramDir m_dir;
    platform::Window m_window;
    platform::SpriteCanvas m_canvas;
    std::array<core::RankingRowSprite, 10> m_rows;
    std::array<std::int64_t, 6> m_maximum{};
    std::vector<std::int64_t> m_profiles;
};

TEST_F(RankingRowTest, NewRowsShowTheirBadgeAndAnEmptyBar) {
    create_board(core::board_illusion_realm);
    // Rank 1 has a badge of its own, 2 and 3 share one, and the ranks checked from 4 on share
    // another.
    const std::pair<int, int> badges[] = {{1, 117}, {2, 119}, {3, 119}, {4, 120}, {10, 120}};
    for (const auto& [j, picture] : badges) {
        SCOPED_TRACE(j);
        const auto badge = m_canvas.object_state(row(j).badge());
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->width, picture); // the numbered package: width = entry
        EXPECT_EQ(badge->left, 8);
        EXPECT_EQ(badge->top, (j - 1) * 47 + 8);
        EXPECT_EQ(badge->zoom_x, 1000);
        const auto icon = m_canvas.object_state(row(j).job_icon());
        // No job is known before the first fill, so the icon object exists but has no picture and
        // therefore no width.
        EXPECT_EQ(icon->width, 0);
        EXPECT_EQ(icon->left, 11);
        EXPECT_EQ(label_text(row(j).name_label()), "");
        EXPECT_EQ(row(j).bar_width(), 0);
        // The groove stands ready, empty, between its two frames.
        const int y = (j - 1) * 47 + 8;
        // The groove covers offsets 45 to 242, which is 198 pixels, the width of a full bar.
        // Offset 44 belongs to the black inner frame and 43 to the outer one.
        EXPECT_EQ(m_canvas.surface_pixel(8 + 45, y + 27), kGroove);
        EXPECT_EQ(m_canvas.surface_pixel(8 + 242, y + 27), kGroove);
        EXPECT_EQ(m_canvas.surface_pixel(8 + 44, y + 27), 0u);
        EXPECT_EQ(m_canvas.surface_pixel(8 + 43, y + 27), 0x41352Du);
    }
    // The icon lies over the badge.
    const auto order = m_canvas.objects();
    EXPECT_LT(std::find(order.begin(), order.end(), row(1).badge()),
              std::find(order.begin(), order.end(), row(1).job_icon()));
}

TEST_F(RankingRowTest, BoardFilledFromAListDrawsSharesOfTheFirstRow) {
    create_board(core::board_illusion_realm);
    // The values come as a number, as the text "7" and as 0, and all three must be read.
    const core::JsonValue list = json(R"([
        {"name": "甲", "job": 1, "sex": 1, "lvl": 45, "met": 3, "hj_top": 35, "userid": 9},
        {"name": "乙", "job": 2, "sex": 2, "lvl": 50, "met": 0, "hj_top": "7"},
        {"name": "丙", "job": 3, "sex": 1, "lvl": 1, "met": 12, "hj_top": 0}])");
    // Row 1 has to be filled first: it sets the maximum of 35 by which the other rows divide.
    for (int j = 1; j <= list.count(); ++j) {
        row(j).fill(list.element(j));
    }
    EXPECT_EQ(m_maximum[core::board_illusion_realm], 35);
    // "met" is put before the level, left out when it is 0, and shown as 巅峰 instead of a number
    // when it is 12.
    EXPECT_EQ(label_text(row(1).name_label()), "甲（3转45级）");
    EXPECT_EQ(label_text(row(2).name_label()), "乙（50级）");
    EXPECT_EQ(label_text(row(3).name_label()), "丙（巅峰1级）");
    EXPECT_EQ(label_text(row(1).value_label()), "第35层");
    EXPECT_EQ(label_text(row(2).value_label()), "第7层");
    // The value ends at the row's x + 240: moved left by 6 pixels per byte.
    EXPECT_EQ(m_canvas.object_left(row(1).value_label().copies()[6]), 8 + 240 + 2 - 6 * 6);
    EXPECT_EQ(m_canvas.object_state(row(1).job_icon())->width, 115);
    EXPECT_EQ(m_canvas.object_state(row(2).job_icon())->width, 112);

    EXPECT_EQ(row(1).bar_width(), 198);
    EXPECT_EQ(row(2).bar_width(), 39); // 7 / 35 x 198 = 39.6
    EXPECT_EQ(row(3).bar_width(), 0);
    EXPECT_EQ(drawn_bar(1, 0x840FA1), 198);
    EXPECT_EQ(drawn_bar(2, 0x0F0F89), 39);
    EXPECT_EQ(drawn_bar(3, 0x165A06), 0);
    // The full bar fills the groove up to its black frame.
    EXPECT_EQ(m_canvas.surface_pixel(8 + 45 + 197, 8 + 27), 0x840FA1u);
    EXPECT_EQ(m_canvas.surface_pixel(8 + 45 + 198, 8 + 27), 0u);

    // A shorter bar replaces a longer one whole.
    row(2).fill(json(R"({"name": "乙", "hj_top": 30})"));
    // 30 / 35 x 198 is 169.7 and 2 / 35 x 198 is 11.3; the fraction is dropped both times. The
    // pixel at offset 100 was covered by the longer bar and must show the groove again.
    EXPECT_EQ(drawn_bar(2, 0x0F0F89), 169);
    row(2).fill(json(R"({"name": "乙", "hj_top": 2})"));
    EXPECT_EQ(drawn_bar(2, 0x0F0F89), 11);
    EXPECT_EQ(m_canvas.surface_pixel(8 + 45 + 100, 47 + 8 + 27), kGroove);
}

TEST_F(RankingRowTest, EachBoardShowsItsOwnValue) {
    struct Case {
        int kind;
        const char* entry;
        const char* name;
        const char* value;
        std::int64_t maximum;
    };
    // The world boss row differs from the others: its name has no level, and its value joins "num"
    // with the damage, whose digits are grouped by four. The damage alone is what the shares are
    // counted from. A first row is its own maximum, so each bar here is full.
    const Case cases[] = {
        {core::board_illusion_realm, R"({"name": "甲", "lvl": 5, "hj_top": 35})", "甲（5级）", "第35层", 35},
        {core::board_world_boss, R"({"name": "甲", "lvl": 5, "num": 3, "hp": 123456789})", "甲",
         "3次/1,2345,6789伤害", 123456789},
        {core::board_mentor, R"({"name": "甲", "lvl": 5, "met": 1, "csnum": 4})", "甲（1转5级）", "徒弟:4人",
         4},
        {core::board_altar, R"({"name": "甲", "lvl": 5, "exp": 80})", "甲（5级）", "80进度", 80},
        {core::board_secret_realm, R"({"name": "甲", "lvl": 5, "mj_top": 9})", "甲（5级）", "第9层", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        core::RankingRowSprite first;
        first.create(c.kind, m_canvas, 1, 8, 8);
        first.fill(json(c.entry));
        EXPECT_EQ(label_text(first.name_label()), c.name);
        EXPECT_EQ(label_text(first.value_label()), c.value);
        EXPECT_EQ(m_maximum[static_cast<std::size_t>(c.kind)], c.maximum);
        EXPECT_EQ(first.bar_width(), 198);
    }
    // Only row 1 sets the maximum.
    core::RankingRowSprite second;
    second.create(core::board_altar, m_canvas, 2, 8, 55);
    second.fill(json(R"({"name": "乙", "exp": 20})"));
    EXPECT_EQ(m_maximum[core::board_altar], 80);
    // 20 / 80 x 198 = 49.5, cut to 49. The 80 is still there from the altar row filled in the
    // loop.
    EXPECT_EQ(second.bar_width(), 49);
}

TEST_F(RankingRowTest, AnEntryWithoutNameLeavesTheRowAsItWas) {
    create_board(core::board_illusion_realm);
    row(1).fill(json(R"({"name": "甲", "lvl": 5, "hj_top": 10})"));
    // An empty name and a missing one are both ignored before anything changes. Otherwise the 99
    // would become the board's maximum, and every later share would be counted from an entry that
    // is not shown.
    row(1).fill(json(R"({"name": "", "hj_top": 99})"));
    row(1).fill(json(R"({"hj_top": 99})"));
    EXPECT_EQ(label_text(row(1).name_label()), "甲（5级）");
    EXPECT_EQ(label_text(row(1).value_label()), "第10层");
    EXPECT_EQ(m_maximum[core::board_illusion_realm], 10);
    EXPECT_EQ(drawn_bar(1, 0x840FA1), 198);
}

TEST_F(RankingRowTest, BarsOfABoardWithoutOwnerStayEmpty) {
    // With no handler there is no maximum to divide by, so the bar stays at 0 although this is row
    // 1. The text does not depend on the owner and is still set.
    board_owner(core::board_mentor).reset();
    core::RankingRowSprite first;
    first.create(core::board_mentor, m_canvas, 1, 8, 8);
    first.fill(json(R"({"name": "甲", "csnum": 4})"));
    EXPECT_EQ(first.bar_width(), 0);
    EXPECT_EQ(label_text(first.value_label()), "徒弟:4人");
}

TEST_F(RankingRowTest, BadgeClickOpensTheProfileByUserIdThenId) {
    create_board(core::board_world_boss);
    // A "userid" of 0 counts as none, so row 1 falls back to its "id" 17. Row 2 has both, and
    // "userid" 5 wins.
    row(1).fill(json(R"({"name": "甲", "userid": 0, "id": 17})"));
    row(2).fill(json(R"({"name": "乙", "userid": 5, "id": 17})"));
    struct Case {
        int row;
        int x;
        int y;
        int result;
    };
    const int top2 = 47 + 8;
    // The clickable square starts at the row's corner (8, 8) and is 40 wide and high, whatever the
    // width of the badge picture. Its edges are outside: 8 and 48 miss, 47 hits. A point in row 1
    // does nothing for row 2.
    const Case cases[] = {
        {1, 20, 20, 1}, {1, 8, 20, 0},        {1, 48, 20, 0}, {1, 47, 47, 1},
        {1, 20, 48, 0}, {2, 20, top2 + 1, 1}, {2, 20, 20, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row(c.row).click(c.x, c.y), c.result) << c.row << " " << c.x << "," << c.y;
    }
    // The three hits, in order, are row 1 twice and row 2 once; the misses have asked for nothing.
    EXPECT_EQ(m_profiles, (std::vector<std::int64_t>{17, 17, 5}));
}

TEST(JobSexIcon, PicturesByJobAndSex) {
    // Jobs 1 and 2 have their own pairs of pictures, and the others tried here, 0 and 7, share the
    // pair of job 3. Sex 2 picks the second picture of a pair; 0 is treated like 1.
    const std::array<std::array<int, 3>, 8> cases{{
        {1, 1, 115},
        {1, 2, 116},
        {2, 1, 111},
        {2, 2, 112},
        {3, 1, 113},
        {3, 2, 114},
        {0, 0, 113},
        {7, 2, 114},
    }};
    for (const auto& [job, sex, picture] : cases) {
        EXPECT_EQ(core::job_sex_icon_picture(job, sex), picture) << job << "/" << sex;
    }
}

} // namespace
