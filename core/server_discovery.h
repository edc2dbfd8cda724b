#pragma once
// Finding the game server when its address stops answering: the discovery
// pages of the bootstrap record carry a base URL as hex RC4 ciphertext under
// the discovery key, between "naabvb" and the next "nvvbab".

#include <string>
#include <string_view>

namespace core {

// The base URL one page's text gives under the key: the decrypted text when
// it is an http or https address (no blanks or control characters), else
// empty. A page without the start marker gives empty text.
std::string address_from_discovery_page(std::string_view page, std::string_view key);

// Fetches the pages of the list (addresses joined by "ffffvffff") in turn
// and gives the first address one of them yields, or empty text. With an
// empty list the bootstrap record is built again first, and its key and list
// are written back into the two arguments. Nothing is stored here: the
// caller decides whether the address becomes the base URL.
std::string discover_game_server(std::string& key, std::string& pages);

// Lets the game request road search the server after repeated unparsable
// answers (the road's other hooks stay as they are).
void register_server_discovery();

} // namespace core
