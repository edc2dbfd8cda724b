#pragma once
// Clicks on what the help page's browser box shows, as a player's mouse does.

#include "platform/web_browser_box.h"

#include <string_view>

namespace test_support {

// Clicks the first link on the box's screen that names `href`; false when
// the screen shows none.
bool click_link(const platform::WebBrowserBox& box, std::string_view href);

// Whether the box shows a line of its own (GBK text) over or beside the page.
bool box_shows_line(const platform::WebBrowserBox& box, std::string_view line);

// Clicks the box's viewport at a point.
void click_box(const platform::WebBrowserBox& box, int x, int y);

} // namespace test_support
