#pragma once
// The web-browser box: a simple page viewer whose pages, pictures and style
// sheets come through our own HTTP client, so it shares the cookies, limits
// and fallback path of every other request. What it cannot show (downloads,
// documents, binary data) goes to the desktop's default browser. Only http
// and https addresses are ever fetched or handed on.

#include "platform/control.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class WebBrowserBox : public Control {
public:
    using Control::Control;
    explicit WebBrowserBox(const Control& control) : Control(control) {}

    // Shows the page at `address` (GBK text; blanks and characters outside
    // ASCII are sent percent-encoded as UTF-8). The page is fetched while
    // the interface keeps running; a newer navigation replaces one still
    // waiting. False, with the box left as it is, for an address that is not
    // http or https, or when the control is no browser box.
    bool navigate(std::string_view address) const;
    // The address of the page shown or being fetched (encoded form), empty
    // before the first page.
    std::string address() const;
    // The text of the page shown (GBK).
    std::string page_text() const;

    // How the page is shown: whole, as its text only (when the page program
    // could not lay it out), or as the box's own lines (a page that could
    // not be fetched, or not shown at all).
    enum class Shown { nothing, page, text_only, message };
    Shown shown() const;
    // Whether the page and everything it names have come and are shown:
    // the page shows without waiting for its pictures, which are added as
    // they come.
    bool complete() const;
    // The links on the screen shown: where they are in the box's viewport
    // and the address each names, as the page wrote it.
    struct Link {
        int x = 0, y = 0, width = 0, height = 0;
        std::string href;
    };
    std::vector<Link> links() const;
};

// Makes browser-box controls of windows loaded from now on real browsers
// (until then they are empty placeholders). Later calls do nothing.
void register_web_browser_box();

// Opens an http or https address in the desktop's default browser. Any
// other address is refused: false, and nothing is started.
bool open_in_default_browser(std::string_view address);

// Tests replace the desktop's opener; it receives the encoded address. An
// empty hook restores the desktop's.
void set_default_browser_hook(std::function<bool(const std::string& address)> hook);

} // namespace platform
