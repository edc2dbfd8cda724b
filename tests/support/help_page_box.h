#pragma once
// The main window opened on the stand-in server, with its help page's
// browser box; what the box would hand the desktop's browser goes nowhere.

#include "platform/web_browser_box.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/quick_http.h"

#include <optional>
#include <string>

namespace test_support {

class HelpPageBoxFixture : public MainWindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::WebBrowserBox browser() const;
    // Serves `page` at an address of its own and has the box show it: the
    // page is laid out and its first screen drawn when this returns.
    bool navigate_to(const std::string& page);

    int m_pages = 0;

private:
    std::optional<QuickHttp> m_patient_http;
};

} // namespace test_support
