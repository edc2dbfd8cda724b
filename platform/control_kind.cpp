/*
 * Translates control kinds to their names and back by searching one table in both directions, so
 * the two functions cannot disagree about a name.
 */
#include "platform/control_kind.h"

#include <array>
#include <utility>

namespace platform {
namespace {

// A new kind needs a row here and a larger count. A count larger than the rows would add entries
// with an empty name and the first kind.
constexpr std::array<std::pair<ControlKind, std::string_view>, 18> kKindNames{{
    {ControlKind::window, "window"},
    {ControlKind::button, "button"},
    {ControlKind::label, "label"},
    {ControlKind::shape_box, "shape_box"},
    {ControlKind::edit_box, "edit_box"},
    {ControlKind::picture_box, "picture_box"},
    {ControlKind::picture_button, "picture_button"},
    {ControlKind::check_box, "check_box"},
    {ControlKind::radio_button, "radio_button"},
    {ControlKind::group_box, "group_box"},
    {ControlKind::progress_bar, "progress_bar"},
    {ControlKind::page_container, "page_container"},
    {ControlKind::timer, "timer"},
    {ControlKind::rich_text_box, "rich_text_box"},
    {ControlKind::transparent_label, "transparent_label"},
    {ControlKind::balloon_tip, "balloon_tip"},
    {ControlKind::sprite_canvas, "sprite_canvas"},
    {ControlKind::web_browser_box, "web_browser_box"},
}};

} // namespace

std::string_view control_kind_name(ControlKind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) {
            return name;
        }
    }
    // This word has no row in the table, so it does not convert back to a kind.
    return "unknown";
}

// The match is exact and case-sensitive: "button" is found, "Button" is not.
std::optional<ControlKind> control_kind_from_name(std::string_view name) {
    for (const auto& [k, kind_name] : kKindNames) {
        if (kind_name == name) {
            return k;
        }
    }
    return std::nullopt;
}

} // namespace platform
