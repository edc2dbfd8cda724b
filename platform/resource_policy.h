#pragma once
// What the browser box hands the page program of what a page names, and
// with whose cookies it fetches it, decided as a browser decides for its
// renderer: here, where it is fetched, never in the program, which a hostile
// page may have taken over. One rule a function.

#include <string_view>

namespace platform {

// Whether the bytes begin as a picture the page program decodes: PNG, JPEG,
// GIF or BMP. Anything else a picture's address answers is never handed on.
bool decodable_picture(std::string_view bytes);

// Whether a Content-Type value says "text/css" (any letter case, with
// parameters or without).
bool served_as_sheet(std::string_view content_type);

// Whether bytes look like what a sheet never is: HTML, XML, JSON or a
// picture (judged on their first kilobyte).
bool looks_like_no_sheet(std::string_view bytes);

// Whether a sheet's answer may reach the program: served as a sheet, or
// served without a type by the page's own origin (`same_origin`: the
// address and every redirect on the way), and in either case not looking
// like anything else. An answer of another type never does.
bool sheet_may_pass(std::string_view content_type, bool same_origin, std::string_view bytes);

// Whether two addresses share an origin (scheme, host and port).
bool same_origin(std::string_view first, std::string_view second);

// Whether the player's cookies go with a fetch of `resource` for the page at
// `page`: only when both are on the origin of `cookie_server` (the game
// server the cookie store serves), as SameSite=Lax keeps them off a
// stranger's page's subresources.
bool fetch_with_cookies(std::string_view page, std::string_view resource, std::string_view cookie_server);

} // namespace platform
