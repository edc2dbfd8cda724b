/*
 * Derives a repeatable fingerprint from one disk or file-system number plus the processor's
 * signature. The disk number comes from sysfs and udev text files; only when it is 0 does the root
 * file system's UUID stand in, first through the by-uuid links, then from the ext superblock. A
 * source that cannot be read gives an empty string or 0. No state is kept between calls, but the
 * order of the sources and the way they are folded shape the result, so changing either can give a
 * machine a new fingerprint.
 */
#include "platform/machine_identity.h"

#include "platform/digest.h"
#include "platform/text_number.h"
#include "platform/text_util.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {
namespace {

// Reads at most 4096 bytes and returns what came; an unreadable file gives an empty string. The
// text is cut to `gcount` because the sizes sysfs reports are not the lengths of the contents.
std::string read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Block devices that are no physical disk of this machine.
bool is_virtual_block_name(const std::string& name) {
    static constexpr std::array<std::string_view, 9> kSkipped = {"loop", "ram", "zram", "dm-", "md",
                                                                 "sr",   "nbd", "fd",   "zd"};
    return std::any_of(kSkipped.begin(), kSkipped.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::string udev_serial(const std::filesystem::path& udev_data, const std::string& dev_numbers) {
    const std::string data = read_small_file(udev_data / ("b" + dev_numbers));
    std::string serial;
    std::size_t start = 0;
    while (start < data.size()) {
        auto end = data.find('\n', start);
        if (end == std::string::npos) {
            end = data.size();
        }
        const std::string_view line(data.data() + start, end - start);
        if (line.starts_with("E:ID_SERIAL_SHORT=")) {
            // The short serial wins at once; a plain ID_SERIAL is only kept in case no short one
            // follows. 18 and 12 are the lengths of the two prefixes.
            return trim_text(line.substr(18));
        }
        if (line.starts_with("E:ID_SERIAL=") && serial.empty()) {
            serial = trim_text(line.substr(12));
        }
        start = end + 1;
    }
    return serial;
}

// The order decides the result on a disk with several identifiers: the kernel's serial files, then
// udev's record, then the WWID. Reordering can give such a disk another signature.
std::string disk_serial(const std::filesystem::path& entry, const std::filesystem::path& udev_data) {
    for (const char* file : {"serial", "device/serial"}) {
        std::string serial = trim_text(read_small_file(entry / file));
        if (!serial.empty()) {
            return serial;
        }
    }
    std::string serial = udev_serial(udev_data, trim_text(read_small_file(entry / "dev")));
    if (serial.empty()) {
        serial = trim_text(read_small_file(entry / "device/wwid"));
    }
    return serial;
}

// XORs four big-endian words. The example UUID in the header gives 1b4e28ba ^ 2fa111d2 ^ 883f0016
// ^ d3cca427 = 6f1c9d59.
std::uint32_t fold_words(const unsigned char (&bytes)[16]) {
    std::uint32_t folded = 0;
    for (int word = 0; word < 4; ++word) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | bytes[word * 4 + i];
        }
        folded ^= value;
    }
    return folded;
}

// The UUID of an ext2/3/4 file system, read from its superblock; needs read
// access to the device, which only privileged users have.
std::uint32_t ext_superblock_serial(const std::filesystem::path& device) {
    std::ifstream in(device, std::ios::binary);
    if (!in) {
        return 0;
    }
    std::array<char, 1024> block{};
    // The ext superblock starts at byte 1024 whatever the block size; a short read means there is
    // none to check.
    in.seekg(1024);
    in.read(block.data(), block.size());
    if (in.gcount() != static_cast<std::streamsize>(block.size())) {
        return 0;
    }
    const auto magic =
        static_cast<unsigned char>(block[0x38]) | (static_cast<unsigned char>(block[0x39]) << 8);
    if (magic != 0xEF53) {
        return 0;
    }
    unsigned char uuid[16];
    std::copy_n(block.begin() + 0x68, 16, uuid);
    return fold_words(uuid);
}

} // namespace

std::int32_t disk_signature_from(const std::filesystem::path& sys_block,
                                 const std::filesystem::path& udev_data) {
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sys_block, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting makes the choice of disk repeatable for the same
    // set of names.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const auto entry = sys_block / name;
        if (is_virtual_block_name(name) || !std::filesystem::exists(entry / "device", ec) ||
            trim_text(read_small_file(entry / "removable")) == "1") {
            continue;
        }
        const std::string serial = disk_serial(entry, udev_data);
        if (serial.empty()) {
            continue;
        }
        // Eight hex digits fill 32 bits, so the signature may be negative: a digest starting with
        // ffffffff gives -1.
        const std::string digest = md5_hex(serial);
        return static_cast<std::int32_t>(std::stoul(digest.substr(0, 8), nullptr, 16));
    }
    return 0;
}

std::int32_t disk_signature() {
    return disk_signature_from("/sys/block", "/run/udev/data");
}

std::uint32_t fold_uuid(std::string_view uuid) {
    unsigned char bytes[16];
    int count = 0;
    int high = -1;
    for (const char c : uuid) {
        if (c == '-') {
            continue;
        }
        const int digit = hex_digit_value(c);
        // Checked before the digit is used, so a 33rd digit returns 0 and never writes past
        // `bytes`.
        if (digit < 0 || count == 16) {
            return 0;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes[count++] = static_cast<unsigned char>(high * 16 + digit);
            high = -1;
        }
    }
    // A lone last digit leaves `high` set, and a short text such as "1234-ABCD" leaves `count` at
    // 4; both give 0.
    return count == 16 && high < 0 ? fold_words(bytes) : 0;
}

std::int32_t get_volume_serial(std::string_view root) {
    const std::filesystem::path mount_point =
        root.empty() ? std::filesystem::path("/") : std::filesystem::path(root);
    struct stat mounted {};
    if (::stat(mount_point.c_str(), &mounted) != 0) {
        return 0;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-uuid", ec)) {
        struct stat device {};
        // `stat` follows the link to the device node, whose own number is `st_rdev`; `st_dev` of
        // the mount point names the device it lies on. A match ends the search even when its name
        // folds to 0.
        if (::stat(entry.path().c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
            device.st_rdev == mounted.st_dev) {
            return static_cast<std::int32_t>(fold_uuid(entry.path().filename().string()));
        }
    }
    // With no matching link the device is opened by number, as in /dev/block/8:1, and its
    // superblock is read.
    const std::string numbers =
        int64_to_text(major(mounted.st_dev)) + ":" + int64_to_text(minor(mounted.st_dev));
    return static_cast<std::int32_t>(ext_superblock_serial("/dev/block/" + numbers));
}

std::string get_cpu_signature_hex() {
    unsigned int eax = 0;
    unsigned int edx = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    // Leaf 1 may only be asked for when the highest basic leaf reaches it; otherwise both
    // registers stay 0.
    if (__get_cpuid_max(0, nullptr) >= 1) {
        __cpuid_count(1, 0, eax, ebx, ecx, edx);
    }
#endif
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", edx, eax);
    return text;
}

std::string fingerprint_source(std::int32_t disk_signature, std::int32_t volume_serial,
                               std::string_view cpu_hex) {
    // No separator goes between the parts: disk 0, volume 1234 and sixteen zeros give
    // "12340000000000000000".
    const std::int32_t disk = disk_signature != 0 ? disk_signature : volume_serial;
    return int64_to_text(disk) + std::string(cpu_hex);
}

std::string compute_machine_fingerprint() {
    const std::int32_t disk = disk_signature();
    // `fingerprint_source` ignores the volume when the disk number is not 0, so the search of /dev
    // is spared then.
    const std::int32_t volume = disk != 0 ? 0 : get_volume_serial({});
    return md5_hex(fingerprint_source(disk, volume, get_cpu_signature_hex()));
}

} // namespace platform
