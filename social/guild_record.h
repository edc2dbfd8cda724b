#pragma once
// The player's guild record (`guild_info`) as the "hh" sections leave it,
// key by key, and the role a name holds in that guild.

#include "core/json_value.h"

#include <string_view>

namespace social {

// Written only by the guild section; a key keeps its last value until an
// answer carries it again. Null before the first section.
core::JsonValue& guild_info();

enum class GuildRole { leader, vice_leader, member };

// Leader when the name has the bytes of the record's "username", vice
// leader when it has those of "fname", otherwise member.
GuildRole guild_role_of(std::string_view name);

// The role of the player's own role name.
GuildRole own_guild_role();

} // namespace social
