/*
 * Sorts a numeric address into a network by its leading bytes, and ranks two networks against each
 * other. The text is parsed as IPv4, then as IPv6, whose embedded IPv4 addresses go back through
 * the IPv4 rules. No name is looked up and no state is kept.
 */
#include "platform/address_space.h"

#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <string>

namespace platform {
namespace {

AddressSpace ipv4_space(const std::array<std::uint8_t, 4>& a) {
    if (a[0] == 127 || a[0] == 0) {
        return AddressSpace::local; // loopback, and 0.0.0.0/8 that reaches this machine
    }
    // The mask keeps the second byte's high four bits: 172.31 gives 16 and matches, 172.32 gives
    // 32 and is public.
    if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
        (a[0] == 169 && a[1] == 254)) {
        return AddressSpace::private_network;
    }
    return AddressSpace::public_network;
}

AddressSpace ipv6_space(const std::array<std::uint8_t, 16>& a) {
    bool first_ten_zero = true;
    for (int i = 0; i < 10; ++i) {
        first_ten_zero = first_ten_zero && a[i] == 0;
    }
    // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (the older compatible form, which
    // includes :: and ::1) reach the IPv4 address, or this machine.
    if (first_ten_zero && ((a[10] == 0xFF && a[11] == 0xFF) || (a[10] == 0 && a[11] == 0))) {
        if (a[10] == 0 && a[12] == 0 && a[13] == 0 && a[14] == 0 && a[15] <= 1) {
            return AddressSpace::local; // :: and ::1
        }
        return ipv4_space({a[12], a[13], a[14], a[15]});
    }
    if ((a[0] & 0xFE) == 0xFC || (a[0] == 0xFE && (a[1] & 0xC0) == 0x80)) {
        return AddressSpace::private_network; // unique local, link-local
    }
    return AddressSpace::public_network;
}

} // namespace

std::optional<AddressSpace> address_space(std::string_view address) {
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    address = address.substr(0, address.find('%'));
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string text(address);
    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) {
        return ipv4_space(v4);
    }
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) {
        return ipv6_space(v6);
    }
    return std::nullopt;
}

bool may_reach(AddressSpace page, AddressSpace target) {
    // Relies on the enum's order: a private page (1) reaches public (2), not local (0).
    return static_cast<int>(target) >= static_cast<int>(page);
}

} // namespace platform
