/*
 * Translates event kinds to form-file names and back through one table, which the form parser uses
 * to read an events object and to word its errors.
 */
#include "platform/event_kind.h"

#include <array>
#include <utility>

namespace platform {
namespace {

// A new kind needs a row here and a higher count; without its row it is named "unknown" and cannot
// be bound in a form file.
constexpr std::array<std::pair<EventKind, std::string_view>, 14> kEventNames{{
    {EventKind::created, "created"},
    {EventKind::can_close, "can_close"},
    {EventKind::position_changed, "position_changed"},
    {EventKind::tray, "tray"},
    {EventKind::clicked, "clicked"},
    {EventKind::mouse_moved, "mouse_moved"},
    {EventKind::left_pressed, "left_pressed"},
    {EventKind::left_released, "left_released"},
    {EventKind::right_pressed, "right_pressed"},
    {EventKind::right_released, "right_released"},
    {EventKind::key_pressed, "key_pressed"},
    {EventKind::periodic, "periodic"},
    {EventKind::move_finished, "move_finished"},
    {EventKind::text_changed, "text_changed"},
}};

} // namespace

std::string_view event_kind_name(EventKind kind) {
    for (const auto& [k, name] : kEventNames) {
        if (k == kind) {
            return name;
        }
    }
    // Not a table entry, so this text does not convert back to a kind.
    return "unknown";
}

std::optional<EventKind> event_kind_from_name(std::string_view name) {
    for (const auto& [k, event_name] : kEventNames) {
        if (event_name == name) {
            return k;
        }
    }
    return std::nullopt;
}

} // namespace platform
