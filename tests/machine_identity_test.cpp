// Machine identity: the disk signature from sysfs and udev data, the
// file-system UUID fold, the processor signature and the fingerprint text.
#include "platform/machine_identity.h"

#include "platform/digest.h"
#include "tests/support/temp_program_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// An empty text passes, which is why the callers check the length as well.
bool is_hex(const std::string& text, const char* digits) {
    return text.find_first_not_of(digits) == std::string::npos;
}

TEST(MachineIdentity, FingerprintTextTakesTheDiskSignatureElseTheVolumeSerial) {
    struct Case {
        std::int32_t disk;
        std::int32_t volume;
        const char* text;
    };
    // Any disk number other than zero wins, negative ones included; zero means there is none and
    // lets the volume serial in. The number is written as signed decimal, with the processor text
    // directly behind it.
    const Case cases[] = {
        {123456, 99, "123456"},
        {-7, 99, "-7"},
        {0, 99, "99"},
        // A volume serial above 2147483647 reads as a negative number.
        {0, static_cast<std::int32_t>(0x80000001U), "-2147483647"},
        {0, 0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fingerprint_source(c.disk, c.volume, "000306A900BFEBFF"),
                  std::string(c.text) + "000306A900BFEBFF");
    }
}

TEST(MachineIdentity, FingerprintIsStableLowercaseMd5OfThisMachinesNumbers) {
    const std::string cpu = platform::get_cpu_signature_hex();
    EXPECT_EQ(cpu.size(), 16U);
    EXPECT_TRUE(is_hex(cpu, "0123456789ABCDEF")) << cpu;
    EXPECT_EQ(cpu, platform::get_cpu_signature_hex());

    const std::string fingerprint = platform::compute_machine_fingerprint();
    EXPECT_EQ(fingerprint.size(), 32U);
    EXPECT_TRUE(is_hex(fingerprint, "0123456789abcdef")) << fingerprint;
    EXPECT_EQ(fingerprint, platform::compute_machine_fingerprint());
    const auto disk = platform::disk_signature();
    // Read just when the disk gives nothing; otherwise fingerprint_source ignores the volume and 0
    // will do.
    const auto volume = disk == 0 ? platform::get_volume_serial("") : 0;
    EXPECT_EQ(fingerprint, platform::md5_hex(platform::fingerprint_source(disk, volume, cpu)));
    EXPECT_EQ(platform::get_volume_serial(""), platform::get_volume_serial("/"));
    // A path that does not exist gives 0 and raises no error.
    EXPECT_EQ(platform::get_volume_serial("/no/such/place"), 0);
}

TEST(MachineIdentity, UuidFoldsToTheXorOfItsWords) {
    struct Case {
        const char* uuid;
        std::uint32_t folded;
    };
    // Without its dashes a UUID is four words of eight hex digits, joined by XOR: the first row
    // gives 1 ^ 0 ^ 0 ^ 2 = 3, and in the third two equal words cancel out. A text that is too
    // short, too long or not hex folds to 0.
    const Case cases[] = {
        {"00000001-0000-0000-0000-000000000002", 3},
        {"12345678-0000-0000-0000-000000000000", 0x12345678},
        {"ABCDEF01-0000-0000-0000-0000ABCDEF01", 0},
        {"abcdef01-1111-1111-2222-2222ffffffff", 0xabcdef01 ^ 0x11111111 ^ 0x22222222 ^ 0xffffffff},
        {"", 0},
        {"1234", 0},
        {"zzzzzzzz-0000-0000-0000-000000000000", 0},
        {"00000001-0000-0000-0000-0000000000021", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fold_uuid(c.uuid), c.folded) << c.uuid;
    }
}

// A small sysfs block directory and udev data directory.
class DiskTree : public ::testing::Test {
protected:
    // Makes a disk as the signature code expects to find it. The dev text is the major and minor
    // number, which also names the udev file: "8:0" belongs to udev/b8:0.
    void disk(const std::string& name, const std::string& dev, bool device_link = true) {
        fs::create_directories(m_dir.path() / "block" / name);
        if (device_link) {
            fs::create_directories(m_dir.path() / "block" / name / "device");
        }
        file("block/" + name + "/dev", dev + "\n");
    }
    // Writing to an existing path replaces its content, which lets a test change a disk between
    // two readings.
    void file(const std::string& relative, const std::string& text) {
        const auto path = m_dir.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::int32_t signature() {
        return platform::disk_signature_from(m_dir.path() / "block", m_dir.path() / "udev");
    }
    // The first eight hex digits of the serial's MD5, read as 32 bits. They go through an unsigned
    // number because a value above 7fffffff does not fit the signed type.
    static std::int32_t of_serial(const std::string& serial) {
        return static_cast<std::int32_t>(std::stoul(platform::md5_hex(serial).substr(0, 8), nullptr, 16));
    }
    test_support::TempProgramDir m_dir;
};

TEST_F(DiskTree, NoDiskGivesZero) {
    EXPECT_EQ(signature(), 0);
    disk("loop0", "7:0");
    // The loop device and the removable disk get serials on purpose: a missing serial would give 0
    // as well and hide a device that was wrongly accepted.
    file("block/loop0/serial", "LOOPSERIAL");
    disk("zram0", "253:0", false);
    disk("sdb", "8:16");
    file("block/sdb/removable", "1\n");
    file("block/sdb/device/serial", "USBSTICK");
    EXPECT_EQ(signature(), 0) << "loop, zram and removable devices are no machine disk";
    EXPECT_EQ(platform::disk_signature_from("/no/such/dir", "/no/such/dir"), 0);
}

TEST_F(DiskTree, FirstDiskWithASerialGivesTheSignature) {
    disk("loop0", "7:0");
    file("block/loop0/serial", "LOOPSERIAL");
    disk("vdb", "254:16");
    // The blanks and the line end have to be trimmed before hashing, since the expected number is
    // that of "DISK-B" alone.
    file("block/vdb/serial", "  DISK-B \n");
    disk("vda", "254:0"); // no serial anywhere: passed over
    EXPECT_EQ(signature(), of_serial("DISK-B"));
    EXPECT_NE(signature(), 0);
}

TEST_F(DiskTree, SerialIsReadFromUdevDataWhenSysfsHasNone) {
    disk("sda", "8:0");
    // The short serial is preferred although the long one stands before it in the file.
    file("udev/b8:0", "S:disk/by-id/x\nE:ID_SERIAL=Maker_Model_ABC123\nE:ID_SERIAL_SHORT=ABC123\n");
    EXPECT_EQ(signature(), of_serial("ABC123"));
    // Without the short form, the long one is used.
    file("udev/b8:0", "E:ID_SERIAL=Maker_Model_ABC123\n");
    EXPECT_EQ(signature(), of_serial("Maker_Model_ABC123"));
    // The udev file still holds the long serial, so this result also shows that sysfs is asked
    // first.
    file("block/sda/device/serial", "ABC123\n");
    EXPECT_EQ(signature(), of_serial("ABC123")) << "the same disk gives the same number from sysfs";
}

} // namespace
