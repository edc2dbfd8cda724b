#pragma once
// The whole login road into the game against the stand-in server serving
// the demo world: a program directory with the generated demo packages and
// core data, entering the game wired as the program wires it, and the
// program's end caught instead of taken.

#include "tests/support/demo_world.h"
#include "tests/support/login_road.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ProgramEnd {
    int code;
};

// The token every session of the demo world gets in these tests.
inline constexpr const char* kDemoToken = "tok";

class EnterRoadTest : public LoginRoadTest {
protected:
    // The source tree (for tools/demo_world) and the build tree (for the
    // generated bin/data).
    EnterRoadTest(std::filesystem::path source_dir, std::filesystem::path binary_dir);
    void SetUp() override;
    void TearDown() override;

    // Answers every request from the demo world; rules added to `server`
    // before this call come first.
    void serve_demo_world();
    // Logs in (opening the login window unless it is open) and picks the
    // first role offered.
    void log_in_and_choose_role(std::string_view account = "demo");

    // The game-request bodies (GBK) the server received, in order.
    std::vector<std::string> bodies() const;
    // The bodies after the first one that starts with `marker`.
    std::vector<std::string> bodies_after(std::string_view marker) const;
    // How many game requests have come so far, and the bodies of those
    // that came after such a count.
    std::size_t request_mark() const;
    std::vector<std::string> bodies_since(std::size_t mark) const;

    DemoWorld world;

private:
    std::filesystem::path m_source_dir;
    std::filesystem::path m_binary_dir;
};

} // namespace test_support
