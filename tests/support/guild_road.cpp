#include "tests/support/guild_road.h"

#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_time.h"
#include "shell/main_window.h"
#include "tests/support/json_text.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace test_support {
namespace {

void mouse(const platform::Window& main, std::string_view canvas, QEvent::Type type, int x, int y) {
    QWidget* widget = main.control(canvas).widget();
    ASSERT_NE(widget, nullptr) << canvas;
    const QPointF at(x, y);
    QMouseEvent event(type, at, widget->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

std::string without_token(std::string body) {
    const std::string suffix = std::string("&md5=") + kDemoToken;
    if (body.ends_with(suffix)) {
        body.resize(body.size() - suffix.size());
    }
    return body;
}

} // namespace

GuildRoad::GuildRoad(std::filesystem::path source_dir, std::filesystem::path binary_dir)
    : EnterRoadTest(std::move(source_dir), std::move(binary_dir)) {}

void GuildRoad::SetUp() {
    EnterRoadTest::SetUp();
    script();
    serve_demo_world();
    log_in_and_choose_role();
    main = platform::find_window(shell::kMainWindow);
    ASSERT_TRUE(main.exists());
}

void GuildRoad::TearDown() {
    if (main.exists()) {
        // No tick of the digging clock reaches the next test.
        main.timer("时钟_挖矿").set_period(0);
    }
    EnterRoadTest::TearDown();
    core::set_local_clock(nullptr);
}

void GuildRoad::press(std::string_view name) const {
    click(main.control(name));
}

std::string GuildRoad::label(std::string_view name) const {
    return main.label(name).caption();
}

void GuildRoad::type(std::string_view box, std::string_view text) const {
    main.edit_box(box).set_text(text);
}

void GuildRoad::apply(std::string_view answer_json) {
    core::apply_answer_sections(json(answer_json));
}

void GuildRoad::release_on(std::string_view canvas, int x, int y) const {
    mouse(main, canvas, QEvent::MouseButtonRelease, x, y);
}

void GuildRoad::move_on(std::string_view canvas, int x, int y) const {
    mouse(main, canvas, QEvent::MouseMove, x, y);
}

void GuildRoad::expect_level_gate(std::string_view button, int met, int lvl, bool opens, int page,
                                  std::string_view refusal) const {
    core::show_main_tab(0);
    core::reset_message_log();
    apply(R"({"user":{"met":)" + std::to_string(met) + R"(,"lvl":)" + std::to_string(lvl) + "}}");
    const std::size_t from = mark();
    press(button);
    EXPECT_EQ(core::current_main_tab(), opens ? page : 0);
    EXPECT_EQ(core::message_log_text().find(refusal) != std::string::npos, !opens);
    EXPECT_EQ(sent_since(from).empty(), !opens);
    EXPECT_FALSE(main.control(button).disabled());
}

std::vector<std::string> GuildRoad::sent_since(std::size_t from) const {
    const auto all = bodies();
    std::vector<std::string> out;
    for (std::size_t i = from; i < all.size(); ++i) {
        out.push_back(without_token(all[i]));
    }
    return out;
}

std::vector<RecordedRequest> GuildRoad::requests_since(std::size_t from) const {
    std::vector<RecordedRequest> games;
    for (const auto& request : server.requests()) {
        if (request.path() == "/game/do.php") {
            games.push_back(request);
        }
    }
    return {games.begin() + static_cast<std::ptrdiff_t>(std::min(from, games.size())), games.end()};
}

} // namespace test_support
