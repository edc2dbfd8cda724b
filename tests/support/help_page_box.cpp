#include "tests/support/help_page_box.h"

#include <QAbstractScrollArea>

namespace test_support {

void HelpPageBoxFixture::SetUp() {
    MainWindowFixture::SetUp();
    // Pages of megabytes and pictures side by side from one stand-in server,
    // and answers a test holds while a page is laid out under the sanitizers:
    // on a loaded machine a transfer may wait far longer than the main
    // window's quick half second.
    m_patient_http.emplace(60'000);
    platform::set_default_browser_hook([](const std::string&) { return true; });
    open_main_window();
}

void HelpPageBoxFixture::TearDown() {
    platform::set_default_browser_hook({});
    m_patient_http.reset();
    MainWindowFixture::TearDown();
}

platform::WebBrowserBox HelpPageBoxFixture::browser() const {
    return platform::WebBrowserBox(m_window.control("超文本浏览框1"));
}

bool HelpPageBoxFixture::navigate_to(const std::string& page) {
    const std::string path = "help/page" + std::to_string(++m_pages) + ".html";
    m_server.on("/" + path, Reply(page));
    return browser().navigate(m_server.base_url() + path);
}

QImage HelpPageBoxFixture::drawn() const {
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    return area != nullptr ? area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32)
                           : QImage();
}

int count_pixels(const QImage& image, QRgb colour) {
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = qRgb(qRed(colour), qGreen(colour), qBlue(colour));
    int count = 0;
    for (int y = 0; y < opaque.height(); ++y) {
        for (int x = 0; x < opaque.width(); ++x) {
            count += opaque.pixel(x, y) == wanted ? 1 : 0;
        }
    }
    return count;
}

} // namespace test_support
