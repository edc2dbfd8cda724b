#pragma once
// The main window opened on the stand-in server, with its help page's
// browser box; what the box would hand the desktop's browser goes nowhere.

#include "platform/web_browser_box.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/quick_http.h"

#include <QImage>
#include <optional>
#include <string>

namespace test_support {

// Pixels of one colour, alpha aside, in `image`.
int count_pixels(const QImage& image, QRgb colour);

class HelpPageBoxFixture : public MainWindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::WebBrowserBox browser() const;
    // Serves `page` at an address of its own and has the box show it: the
    // page is laid out and its first screen drawn when this returns.
    bool navigate_to(const std::string& page);
    // The box's viewport as it is drawn, opaque.
    QImage drawn() const;
    // Pixels of one colour in it.
    int pixels_of(QRgb colour) const { return count_pixels(drawn(), colour); }

    int m_pages = 0;

private:
    std::optional<QuickHttp> m_patient_http;
};

} // namespace test_support
