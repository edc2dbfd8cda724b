#pragma once
// The guild pages on the road the program takes: entered through the demo
// world with every folder registered (the demo role leads 演示行会), the
// main window at hand, and small helpers to drive the page's controls and
// canvases and to read what was sent since a point.

#include "platform/window.h"
#include "tests/support/enter_road.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class GuildRoad : public EnterRoadTest {
protected:
    // The source tree and the build tree, as for EnterRoadTest.
    GuildRoad(std::filesystem::path source_dir, std::filesystem::path binary_dir);
    void SetUp() override;
    void TearDown() override;
    // Answers that come before the demo world's.
    virtual void script() {}

    void press(std::string_view name) const;
    std::string label(std::string_view name) const;
    void type(std::string_view box, std::string_view text) const;
    // Hands an answer with these sections to the client as any action does.
    static void apply(std::string_view answer_json);

    // Mouse events on a canvas at canvas pixels.
    void release_on(std::string_view canvas, int x, int y) const;
    void move_on(std::string_view canvas, int x, int y) const;

    // The level gate of a page's button: for a role of `met` rebirths at
    // level `lvl`, the button turns to `page` and sends, or logs `refusal`
    // and leaves page 0 on show.
    void expect_level_gate(std::string_view button, int met, int lvl, bool opens, int page,
                           std::string_view refusal) const;

    std::size_t mark() const { return bodies().size(); }
    // The bodies sent since `mark`, without the session token.
    std::vector<std::string> sent_since(std::size_t from) const;
    // The requests (decodable fields) since `mark`.
    std::vector<RecordedRequest> requests_since(std::size_t from) const;

    platform::Window main;
};

} // namespace test_support
