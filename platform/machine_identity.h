#pragma once
// Numbers that identify this machine and stay the same from run to run: a
// disk signature, the root file system's serial and the processor's
// signature. Each is 0 (or zeros) where the system does not let us read it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The serial of the first physical disk folded to 32 bits; 0 when no disk
// serial can be read.
std::int32_t disk_signature();

// The same from another sysfs block directory and udev data directory
// (tests point them at a fixture).
std::int32_t disk_signature_from(const std::filesystem::path& sys_block,
                                 const std::filesystem::path& udev_data);

// The UUID of the file system mounted at `root` ("" means "/") folded to 32
// bits; 0 when it cannot be read.
std::int32_t get_volume_serial(std::string_view root);

// A file-system UUID text ("1b4e28ba-2fa1-11d2-883f-0016d3cca427") folded to
// 32 bits: the XOR of its four 32-bit words; 0 for a text that is no UUID.
std::uint32_t fold_uuid(std::string_view uuid);

// Processor identification leaf 1: EDX then EAX as 8 upper-case hex digits
// each; sixteen "0" where the processor has no such leaf.
std::string get_cpu_signature_hex();

// The text the fingerprint hashes: the disk signature in decimal, or the
// volume serial when the disk signature is 0, then the processor signature.
std::string fingerprint_source(std::int32_t disk_signature, std::int32_t volume_serial,
                               std::string_view cpu_hex);

// MD5 of `fingerprint_source` over this machine's numbers: 32 lowercase hex
// digits.
std::string compute_machine_fingerprint();

} // namespace platform
