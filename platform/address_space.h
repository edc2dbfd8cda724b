#pragma once
// Which network an address lies in, as a browser's Private Network Access
// sees it. A page may have the browser box reach only addresses as public
// as its own server's or more so: a page of a public server cannot reach
// the player's machine or local network through the box, while the demo
// world on 127.0.0.1 or a server on a LAN still reaches its own.

#include <optional>
#include <string_view>

namespace platform {

// From the most private to the most public.
enum class AddressSpace { local, private_network, public_network };

// The network of a numeric IPv4 or IPv6 address, as libcurl reports the
// address it connected to (brackets and an IPv6 zone allowed). Loopback and
// unspecified addresses are local; 10/8, 172.16/12, 192.168/16, 169.254/16,
// fc00::/7 and fe80::/10 private; an IPv4 address mapped into IPv6 counts as
// itself. None for text that is no address: each caller takes the safe side.
std::optional<AddressSpace> address_space(std::string_view address);

// Whether a page of `page`'s network may have the box reach `target`.
bool may_reach(AddressSpace page, AddressSpace target);

} // namespace platform
