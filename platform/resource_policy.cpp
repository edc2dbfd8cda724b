#include "platform/resource_policy.h"

#include "platform/http_redirects.h"
#include "platform/text_util.h"

#include <string>

namespace platform {
namespace {

// How far a sheet's bytes are judged: a stranger's data shows itself early.
constexpr std::size_t kSniffBytes = 1024;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The bytes after a UTF-8 byte order mark and leading blanks.
std::string_view first_significant(std::string_view bytes) {
    if (starts_with(bytes, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    const std::size_t start = bytes.find_first_not_of(" \t\r\n\f");
    return start == std::string_view::npos ? std::string_view() : bytes.substr(start);
}

bool looks_like_markup(std::string_view head) {
    if (starts_with(head, "<")) {
        return true; // an element, a doctype, a comment or "<?xml"
    }
    const std::string lower = ascii_lower(head);
    return lower.find("<html") != std::string::npos || lower.find("<body") != std::string::npos ||
           lower.find("<script") != std::string::npos;
}

bool looks_like_json(std::string_view head) {
    // The prefixes servers put before JSON so that it cannot run as script.
    if (starts_with(head, ")]}'") || starts_with(head, "for(;;);") || starts_with(head, "{") ||
        starts_with(head, "\"")) {
        return true;
    }
    if (!starts_with(head, "[")) {
        return false;
    }
    // "[" opens an attribute selector too: "[hidden] {...}".
    const std::string_view inside = first_significant(head.substr(1));
    return !inside.empty() &&
           std::string_view("\"-0123456789{[]").find(inside.front()) != std::string_view::npos;
}

} // namespace

bool decodable_picture(std::string_view bytes) {
    // A BMP's "BM" is followed by its info header's size at byte 14, one of
    // the sizes its versions have.
    const bool bmp =
        starts_with(bytes, "BM") && bytes.size() > 18 &&
        std::string_view("\x0C\x28\x34\x38\x6C\x7C", 6).find(bytes[14]) != std::string_view::npos &&
        bytes.substr(15, 3) == std::string_view("\0\0\0", 3);
    return starts_with(bytes, "\x89PNG\r\n\x1A\n") || starts_with(bytes, "\xFF\xD8\xFF") ||
           starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a") || bmp;
}

bool served_as_sheet(std::string_view content_type) {
    const std::string essence = ascii_lower(trim_text(content_type.substr(0, content_type.find(';'))));
    return essence == "text/css";
}

bool looks_like_no_sheet(std::string_view bytes) {
    const std::string_view head = first_significant(bytes.substr(0, kSniffBytes));
    return decodable_picture(bytes) || looks_like_markup(head) || looks_like_json(head);
}

bool sheet_may_pass(std::string_view content_type, bool same_origin, std::string_view bytes) {
    const bool typed = !trim_text(content_type).empty();
    return (served_as_sheet(content_type) || (!typed && same_origin)) && !looks_like_no_sheet(bytes);
}

bool same_origin(std::string_view first, std::string_view second) {
    const std::string origin = detail::url_origin(first);
    return !origin.empty() && origin == detail::url_origin(second);
}

bool fetch_with_cookies(std::string_view page, std::string_view resource, std::string_view cookie_server) {
    return same_origin(page, cookie_server) && same_origin(resource, cookie_server);
}

} // namespace platform
