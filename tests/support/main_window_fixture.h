#pragma once
// A fresh run with the MainWindow loaded offscreen, a program directory of
// its own and the stand-in server as the game server. Message boxes that
// open are answered automatically and their texts recorded.

#include "tests/support/box_answerer.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/temp_program_dir.h"

#include "platform/http_client.h"
#include "platform/window.h"
#include "tests/support/quick_http.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ProgramEnded {
    int code;
};

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture();
    ~MainWindowFixture() override;
    void SetUp() override;
    void TearDown() override;

    // Loads the window at a display scale (the created handler runs).
    platform::Window open_main_window(int dpi_percent = 100);

    // How the next boxes are answered: OK (confirmation) or cancel; a
    // notice always gets its only button.
    void answer_boxes_with_ok(bool ok) { m_boxes->answer_with_ok(ok); }
    // From now on boxes stay open until the test answers them.
    void stop_answering_boxes() { m_boxes.reset(); }
    const std::vector<std::string>& box_texts() const { return m_boxes->texts(); }

    // The message log as colour-tag text.
    static std::string log_text();

    TempProgramDir m_dir;
    StandInServer m_server;
    platform::Window m_window;
    int m_beeps = 0;

private:
    std::optional<QuickHttp> m_quick_http;
    std::optional<BoxAnswerer> m_boxes;
};

} // namespace test_support
