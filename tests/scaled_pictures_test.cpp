// Grounds and picture-box pictures of the entered main window at 150 %: they
// grow with the display scale as the controls and sprites drawn on them do,
// so a page's ground still covers it and its texts stay where the picture
// has room for them.
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/resource_pack.h"
#include "core/services/shell.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

class ScaledPictures : public test_support::MainWindowRoad {
protected:
    ScaledPictures() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void enter_at(int percent) {
        core::globals().dpi_percent = percent;
        ASSERT_NO_FATAL_FAILURE(enter());
    }

    // The size of ui picture n at the display scale.
    static std::pair<int, int> scaled_size(int picture) {
        QImage image;
        const std::string bytes = core::load_pack_resource(picture, 6);
        image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
        return {core::dpi_scale(image.width()), core::dpi_scale(image.height())};
    }
    std::pair<int, int> ground(const char* canvas) const {
        return platform::SpriteCanvas(main.control(canvas)).background_picture_size();
    }
    // The picture as drawn: a picture box holds its pixels only while it is
    // shown, so its page or pop-up is shown first.
    std::pair<int, int> picture_of(const char* box) const {
        auto* label = qobject_cast<QLabel*>(main.control(box).widget());
        for (QWidget* widget = label; widget && !widget->isVisible(); widget = widget->parentWidget()) {
            widget->setVisible(true);
        }
        const QPixmap pixmap = label ? label->pixmap() : QPixmap();
        return {pixmap.width(), pixmap.height()};
    }
};

TEST_F(ScaledPictures, GroundsAndPanelPicturesGrowWithTheDisplayScale) {
    ASSERT_NO_FATAL_FAILURE(enter_at(150));
    const struct {
        const char* canvas;
        int picture;
    } grounds[] = {{"动画框_五行", 249}, {"动画框6", 207}, {"动画框_背包", 83}};
    for (const auto& g : grounds) {
        const auto size = scaled_size(g.picture);
        ASSERT_GT(size.first, 0) << g.picture;
        EXPECT_EQ(ground(g.canvas), size) << g.canvas;
    }
    const struct {
        const char* box;
        int picture;
    } boxes[] = {{"图片框_红包", 251}, {"图片框15", 208}};
    for (const auto& b : boxes) {
        EXPECT_EQ(picture_of(b.box), scaled_size(b.picture)) << b.box;
    }
}

TEST_F(ScaledPictures, TheViewedDollsGroundMatchesItsSlotsAsTheOwnDollDoes) {
    ASSERT_NO_FATAL_FAILURE(enter_at(150));
    core::show_player_profile_by_id(1002);
    const auto doll = ground("动画框_纸娃娃_查看");
    EXPECT_TRUE(doll == scaled_size(9) || doll == scaled_size(10));
    EXPECT_EQ(doll.second, ground("动画框_纸娃娃").second) << "the own doll's ground, by the same rule";
}

} // namespace
