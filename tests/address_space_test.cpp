// Which network an address connected lies in, and which a page may have
// the browser box reach from its own.

#include "platform/address_space.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using platform::AddressSpace;

// Two tables drive two platform functions: address_space sorts the text of an address into local,
// private or public, and may_reach compares a page's space with its target's. The first gives an
// empty optional for text it does not take as an address, such as "localhost" or the short form
// "127.1", so a caller has that case to settle before may_reach, which takes two plain values, can
// be asked.
TEST(AddressSpace, EachAddressLiesInItsNetwork) {
    const struct {
        const char* address;
        std::optional<AddressSpace> space;
    } cases[] = {
        {"127.0.0.1", AddressSpace::local},
        {"127.255.255.254", AddressSpace::local},
        {"0.0.0.0", AddressSpace::local},
        {"::1", AddressSpace::local},
        {"::", AddressSpace::local},
        {"[::1]", AddressSpace::local},
        {"10.0.0.1", AddressSpace::private_network},
        {"172.16.0.1", AddressSpace::private_network},
        {"172.31.255.255", AddressSpace::private_network},
        {"192.168.1.1", AddressSpace::private_network},
        {"169.254.169.254", AddressSpace::private_network},
        {"fc00::1", AddressSpace::private_network},
        {"fdff::1", AddressSpace::private_network},
        {"fe80::1", AddressSpace::private_network},
        {"fe80::1%eth0", AddressSpace::private_network},
        {"febf::1", AddressSpace::private_network},
        // The edges just outside the private ranges.
        {"172.15.255.255", AddressSpace::public_network},
        {"172.32.0.1", AddressSpace::public_network},
        {"192.169.0.1", AddressSpace::public_network},
        {"169.253.0.1", AddressSpace::public_network},
        {"11.0.0.1", AddressSpace::public_network},
        {"128.0.0.1", AddressSpace::public_network},
        {"fec0::1", AddressSpace::public_network},
        {"fbff::1", AddressSpace::public_network},
        {"8.8.8.8", AddressSpace::public_network},
        {"2001:db8::1", AddressSpace::public_network},
        // IPv4 inside IPv6 reaches the IPv4 address.
        {"::ffff:127.0.0.1", AddressSpace::local},
        {"::ffff:7f00:1", AddressSpace::local},
        {"::ffff:0.0.0.0", AddressSpace::local},
        {"::ffff:10.1.2.3", AddressSpace::private_network},
        {"::ffff:c0a8:101", AddressSpace::private_network},
        {"::ffff:169.254.0.1", AddressSpace::private_network},
        {"::127.0.0.1", AddressSpace::local},
        {"::ffff:8.8.8.8", AddressSpace::public_network},
        // No address: the caller decides.
        {"", std::nullopt},
        {"localhost", std::nullopt},
        {"127.1", std::nullopt},
        {"0x7f000001", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::address_space(c.address), c.space) << c.address;
    }
}

TEST(AddressSpace, APageReachesOnlyNetworksAsPublicAsItsOwn) {
    // The nine rows are every pairing of the three spaces. From public through private to local, a
    // page reaches its own space and those before it: a private page gets public and private, but
    // not local.
    const struct {
        AddressSpace page;
        AddressSpace target;
        bool reached;
    } cases[] = {
        {AddressSpace::public_network, AddressSpace::public_network, true},
        {AddressSpace::public_network, AddressSpace::private_network, false},
        {AddressSpace::public_network, AddressSpace::local, false},
        {AddressSpace::private_network, AddressSpace::public_network, true},
        {AddressSpace::private_network, AddressSpace::private_network, true},
        {AddressSpace::private_network, AddressSpace::local, false},
        {AddressSpace::local, AddressSpace::public_network, true},
        {AddressSpace::local, AddressSpace::private_network, true},
        {AddressSpace::local, AddressSpace::local, true},
    };
    for (const auto& c : cases) {
        // The pair is printed as numbers because a failed comparison of two bools would not tell
        // which row it came from.
        EXPECT_EQ(platform::may_reach(c.page, c.target), c.reached)
            << static_cast<int>(c.page) << " -> " << static_cast<int>(c.target);
    }
}

} // namespace
