#pragma once
// The player profile panel "图片框_查看玩家": any player named in the main
// window can be looked at by role id or role name. It shows the player's
// public record, guild line and worn equipment, read-only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class EquipSlot;
}

namespace shell {

// Placement "左" (from the chat) keeps the panel at the left even when the
// chat column is on the right.
inline constexpr const char* kPlacementLeft = "左";

// Asks the server for the player's record (by id when `id_given`, else by
// name when `name_given`) and shows it. An id below 1 sends nothing. The
// answer is read here only: it never reaches the owners of the player's own
// records. An answer that arrives after a newer look-up has started is
// dropped.
void show_player_profile(std::int64_t id, bool id_given, std::string_view name, bool name_given,
                         std::string_view placement);

void on_profile_close_button();
void on_view_player_button();
void on_profile_paper_doll_mouse_moved(int x, int y);
void drag_profile_panel();

// The 13 slots of the viewed doll, empty before the first profile.
std::vector<core::EquipSlot>& viewed_player_slots();
// The sprite object of the guild line, 0 before the first profile.
int viewed_player_guild_text();

// Binds the panel's handlers and registers `show_player_profile` as the
// opener that board rows, cards and lists call.
void bind_player_profile_handlers();

// Forgets the slots and the guild line (tests; a new main window).
void reset_player_profile_state();

} // namespace shell
