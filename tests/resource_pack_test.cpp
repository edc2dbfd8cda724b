/*
 * Writes package files into a temporary program folder, registers them and reads their entries
 * back through the resource and image loaders. The tests that load anything write all ten packages
 * first, replace or remove the ones they care about, and only then register, because registration
 * builds the shared table from the files. Hooks turn a program exit into an exception and collect
 * message boxes, so the fatal paths run inside the test process. Damaged files are made by cutting
 * a good one or by changing its body before it is sealed.
 */
#include "core/pack_file.h"
#include "core/resource_pack.h"
#include "platform/decompress.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "tests/support/temp_program_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The position gives the package number: package 1 is item.dll and package 3 is show.dll.
// Registration takes them in this order, which the tests on packages that do not open rely on.
constexpr const char* kNames[] = {"item", "map",   "show", "boss", "skill",
                                  "ui",   "sound", "car",  "city", "tupu"};

// Thrown by the exit hook in place of ending the process. The exception leaves the loader at once,
// so nothing after the exit call runs.
struct ProgramEnded {
    int code;
};

// The fixed seed gives the same bytes in every run. Random bytes hardly compress, so the stored
// size stays close to the one asked for.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(gen() & 0xFF);
    }
    return out;
}

// Entries as the packer stores them: compressed data and two offsets.
std::vector<core::PackFileEntry> entries_of(const std::vector<std::string>& payloads) {
    std::vector<core::PackFileEntry> entries;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        // Entry 1 gets the offsets -5 and 0, entry 6 gets 0 and 10. Counted from 1, entry j has x
        // = j - 6 and y = (j - 1) * 2, the formulas the tests check; the negative values show that
        // the sign survives.
        entries.push_back({"e" + std::to_string(i + 1), platform::compress_data(payloads[i]),
                           static_cast<std::int32_t>(i) - 5, static_cast<std::int32_t>(i) * 2});
    }
    return entries;
}

std::vector<std::string> numbered_payloads(int package, int count) {
    std::vector<std::string> payloads;
    for (int j = 1; j <= count; ++j) {
        payloads.push_back("package " + std::to_string(package) + " entry " + std::to_string(j));
    }
    return payloads;
}

class ResourcePack : public ::testing::Test {
protected:
    void SetUp() override {
        core::clear_resource_packages();
        platform::set_exit_hook([](int code) { throw ProgramEnded{code}; });
        // The hook keeps a pointer to this fixture, so TearDown must take it out before the
        // fixture is destroyed.
        platform::set_plain_message_box_hook([this](const std::string& title, const std::string& text) {
            m_boxes.push_back(title + "|" + text);
        });
    }
    void TearDown() override {
        core::clear_resource_packages();
        platform::set_plain_message_box_hook(nullptr);
        platform::set_exit_hook(nullptr);
    }

    void write_package(int number, const std::string& file_bytes) const {
        // number must be 1 to 10, as it picks from kNames. A second call for the same number
        // replaces the file, which is how the tests swap in a package of their own.
        m_dir.write(std::string("\\data\\") + kNames[number - 1] + ".dll", file_bytes);
    }
    // Packages 1 to 10, package k holding k + 2 numbered entries.
    void write_all_packages() const {
        for (int k = 1; k <= 10; ++k) {
            write_package(k, core::make_pack_file(core::kPackHeader, entries_of(numbered_payloads(k, k + 2)),
                                                  core::kDefaultPackagePassword));
        }
    }

    // Runs `call`, which must end the program with code 0 after one box.
    void expect_fatal(const std::function<void()>& call, const std::string& text) {
        m_boxes.clear();
        try {
            call();
            ADD_FAILURE() << "the program did not end; expected " << text;
        } catch (const ProgramEnded& ended) {
            EXPECT_EQ(ended.code, 0);
        }
        EXPECT_EQ(m_boxes, std::vector<std::string>{"错误|" + text});
    }

    test_support::TempProgramDir m_dir;
    std::vector<std::string> m_boxes;
};

TEST_F(ResourcePack, PackerEntriesRoundTripThroughTheReader) {
    const std::string png300 = "\x89PNG\r\n\x1a\n" + random_bytes(292, 1);
    const std::string big = random_bytes(3 * core::kPackBlockSize + 77, 2); // spans several cipher blocks
    const auto folder = m_dir.path() / "art";
    std::filesystem::create_directories(folder);
    platform::write_whole_file(folder / "0001.png", png300);
    platform::write_whole_file(folder / "0002.wav", big);
    platform::write_whole_file(folder / "0003.txt", "");
    platform::write_whole_file(folder / "0004.gif", "GIF89a");
    // The list has a blank line and leaves out 0002.wav and 0003.txt. The reader must accept both
    // and must not pack offsets.txt itself, so four entries come out.
    platform::write_whole_file(folder / "offsets.txt", "0001.png -12 8\n\n0004.gif 3 -4\n");

    const auto entries = core::read_pack_folder(folder);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ((*entries)[0].name, "0001.png");
    write_all_packages();
    write_package(1, core::make_pack_file(core::kPackHeader, *entries, core::kDefaultPackagePassword));
    core::register_resource_packages();

    ASSERT_EQ(core::resource_package_table().size(), 10u);
    EXPECT_EQ(core::resource_package_table()[0].index[1].name, "0002.wav");
    // Without a package number the image loader reads package 1. Entries count from 1 here but
    // from 0 in the index, so entry 2 is index[1].
    const auto image = core::load_pack_image(1);
    EXPECT_EQ(image.bytes, png300);
    EXPECT_EQ(image.x, -12);
    EXPECT_EQ(image.y, 8);
    EXPECT_EQ(core::load_pack_resource(1, 1), png300);
    EXPECT_EQ(core::load_pack_resource(2, 1), big);
    EXPECT_EQ(core::load_pack_image(2, 1).bytes, big);
    EXPECT_EQ(core::load_pack_resource(3, 1), "");
    const auto gif = core::load_pack_image(4, 1);
    EXPECT_EQ(gif.bytes, "GIF89a");
    EXPECT_EQ(gif.x, 3);
    EXPECT_EQ(gif.y, -4);
    // Every entry of every package, in any order: each fetch seeks first.
    for (int k = 10; k >= 2; --k) {
        const auto payloads = numbered_payloads(k, k + 2);
        for (int j = k + 2; j >= 1; --j) {
            EXPECT_EQ(core::load_pack_resource(j, k), payloads[static_cast<std::size_t>(j) - 1]);
            const auto frame = core::load_pack_image(j, k);
            EXPECT_EQ(frame.x, j - 6);
            EXPECT_EQ(frame.y, (j - 1) * 2);
        }
    }
    // Without a package number load_pack_resource reads package 6, while load_pack_image reads
    // package 1, whose third entry is the empty text file.
    EXPECT_EQ(core::load_pack_resource(5), "package 6 entry 5");
    EXPECT_EQ(core::load_pack_image(3).bytes, "");
}

// Entries smaller than a cipher block share blocks; larger ones span many.
// Whatever the order of the fetches, each gives its own bytes.
TEST_F(ResourcePack, EntriesOfEverySizeReadBackInAnyOrder) {
    std::vector<std::string> payloads;
    unsigned seed = 1;
    // 4096 and one byte to either side sit among tiny sizes, so that entries begin and end at
    // uneven places. Each has its own seed, so a mix-up of two entries shows.
    for (const std::size_t size : {1, 100, 4095, 4096, 4097, 3, 12000, 5, 70000, 8192, 2}) {
        payloads.push_back(random_bytes(size, seed++));
    }
    write_all_packages();
    write_package(
        2, core::make_pack_file(core::kPackHeader, entries_of(payloads), core::kDefaultPackagePassword));
    core::register_resource_packages();
    const std::size_t n = payloads.size();
    std::vector<std::size_t> order;
    for (std::size_t j = 1; j <= n; ++j) {
        order.push_back(j); // forwards
    }
    for (std::size_t j = n; j >= 1; --j) {
        order.push_back(j); // backwards
    }
    for (std::size_t j = 0; j < 3 * n; ++j) {
        // 7 and the 11 entries have no common factor, so every 11 steps visit each entry once, in
        // the order 1, 8, 4, 11 and so on, three times over.
        order.push_back(1 + (j * 7) % n); // hopping
    }
    for (const std::size_t j : order) {
        EXPECT_EQ(core::load_pack_resource(static_cast<std::int64_t>(j), 2), payloads[j - 1]) << j;
        EXPECT_EQ(core::load_pack_image(static_cast<std::int64_t>(j), 2).bytes, payloads[j - 1]) << j;
    }
}

// Hundreds of small entries with a few large ones between them span many
// read-ahead windows; fetched in file order, backwards and at random, each
// gives its own bytes and offsets.
TEST_F(ResourcePack, ManyEntriesReadBackAcrossReadAheadWindows) {
    std::mt19937 gen(7);
    std::vector<std::string> payloads;
    for (unsigned j = 0; j < 600; ++j) {
        // j = 0, 97, 194 and so on to 582, seven in all, get 20000 to 69999 bytes; the others get
        // 0 to 1499, so an empty entry is possible too.
        const std::size_t size = j % 97 == 0 ? 20000 + gen() % 50000 : gen() % 1500;
        payloads.push_back(random_bytes(size, j));
    }
    write_all_packages();
    write_package(
        4, core::make_pack_file(core::kPackHeader, entries_of(payloads), core::kDefaultPackagePassword));
    core::register_resource_packages();
    ASSERT_EQ(core::resource_package_table()[3].index.size(), payloads.size());
    std::vector<std::size_t> order;
    for (std::size_t j = 1; j <= payloads.size(); ++j) {
        order.push_back(j);
    }
    for (std::size_t j = payloads.size(); j >= 1; --j) {
        order.push_back(j);
    }
    // Copies only the first 600, the forward run, so that the random pass also fetches each entry
    // once.
    std::vector<std::size_t> shuffled(order.begin(),
                                      order.begin() + static_cast<std::ptrdiff_t>(payloads.size()));
    std::shuffle(shuffled.begin(), shuffled.end(), gen);
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    for (const std::size_t j : order) {
        const auto image = core::load_pack_image(static_cast<std::int64_t>(j), 4);
        ASSERT_EQ(image.bytes, payloads[j - 1]) << j;
        ASSERT_EQ(image.x, static_cast<int>(j) - 6) << j;
        ASSERT_EQ(core::load_pack_resource(static_cast<std::int64_t>(j), 4), payloads[j - 1]) << j;
    }
}

TEST_F(ResourcePack, PackerRefusesABrokenOffsetsLine) {
    const auto folder = m_dir.path() / "art";
    std::filesystem::create_directories(folder);
    platform::write_whole_file(folder / "0001.png", "x");
    // The word twelve is no number. The reader then returns nothing for the whole folder, and the
    // error names the file with the line counted from 1.
    platform::write_whole_file(folder / "offsets.txt", "0001.png twelve 8\n");
    std::string error;
    EXPECT_FALSE(core::read_pack_folder(folder, &error));
    EXPECT_NE(error.find("offsets.txt:1"), std::string::npos);
}

TEST_F(ResourcePack, EntriesOutsideAPackageEndTheProgram) {
    write_all_packages(); // package 7 has 9 entries, package 4 has 6
    // Package 7 now holds ten entries, so 11 is the first one outside it and 10, read after the
    // loop, is the last inside.
    write_package(7, core::make_pack_file(core::kPackHeader, entries_of(numbered_payloads(7, 10)),
                                          core::kDefaultPackagePassword));
    core::register_resource_packages();
    struct Case {
        std::function<void()> call;
        std::string text;
    };
    // load_pack_resource has one text with entry and package; load_pack_image has one for an entry
    // below 1 and another for an entry or package too high. A package number left out shows as 0
    // in the text, although 9 is refused there because package 6 has eight entries. An explicit 0
    // is refused even for entry 1.
    const Case cases[] = {
        {[] { core::load_pack_resource(0); }, "客户端程序不完整，偏移位置：0/0发生错误！"},
        {[] { core::load_pack_resource(12, 7); }, "客户端程序不完整，偏移位置：12/7发生错误！"},
        {[] { core::load_pack_resource(11, 7); }, "客户端程序不完整，偏移位置：11/7发生错误！"},
        {[] { core::load_pack_resource(-1, 6); }, "客户端程序不完整，偏移位置：-1/6发生错误！"},
        {[] { core::load_pack_resource(9); }, "客户端程序不完整，偏移位置：9/0发生错误！"},
        {[] { core::load_pack_resource(1, 11); }, "客户端程序不完整，偏移位置：1/11发生错误！"},
        {[] { core::load_pack_resource(1, 0); }, "客户端程序不完整，偏移位置：1/0发生错误！"},
        {[] { core::load_pack_image(0, 4); }, "预读取资源包时发生错误！预读包：4，位置：0"},
        {[] { core::load_pack_image(-3); }, "预读取资源包时发生错误！预读包：0，位置：-3"},
        {[] { core::load_pack_image(7, 4); }, "客户端程序不完整，请更新！"},
        {[] { core::load_pack_image(4); }, "客户端程序不完整，请更新！"},
        {[] { core::load_pack_image(1, 12); }, "客户端程序不完整，请更新！"},
    };
    for (const auto& c : cases) {
        expect_fatal(c.call, c.text);
    }
    EXPECT_EQ(core::load_pack_resource(10, 7), "package 7 entry 10");
    EXPECT_EQ(core::load_pack_image(6, 4).bytes, "package 4 entry 6");
}

TEST_F(ResourcePack, AMissingPackageLeavesItAndTheLaterOnesUnindexed) {
    write_all_packages();
    std::filesystem::remove(m_dir.path() / "data" / "show.dll");
    core::register_resource_packages();

    EXPECT_EQ(core::load_pack_resource(3, 1), "package 1 entry 3");
    EXPECT_EQ(core::load_pack_resource(4, 2), "package 2 entry 4");
    // show.dll is package 3, and registration stops there. The one entry left in each index is a
    // placeholder: reading it gives empty bytes without ending the program, while entry 2 ends it.
    for (int k = 3; k <= 10; ++k) {
        EXPECT_EQ(core::resource_package_table()[static_cast<std::size_t>(k) - 1].index.size(), 1u) << k;
    }
    EXPECT_EQ(core::load_pack_resource(1, 6), "");
    EXPECT_EQ(core::load_pack_image(1, 4).bytes, "");
    expect_fatal([] { core::load_pack_resource(2, 6); }, "客户端程序不完整，偏移位置：2/6发生错误！");
}

TEST_F(ResourcePack, DamagedPackagesNeverCrash) {
    const std::string password = core::kDefaultPackagePassword;
    const auto entries = entries_of(numbered_payloads(5, 7));
    const std::string good_body = core::encode_pack_body(core::kPackHeader, entries);
    // Where the index starts in the file, and where record j (from 1) starts.
    const std::size_t index_start = core::kPackHeadSize + 4 + std::string_view(core::kPackHeader).size() + 4;
    const auto record_start = [&](std::size_t j) {
        std::size_t at = index_start;
        for (const auto& entry : entries) {
            // Each index item takes 8 bytes and its name, so e1 to e7 take 7 * 10 = 70. The
            // records start only after the whole index.
            at += 4 + 4 + entry.name.size();
        }
        for (std::size_t i = 0; i + 1 < j; ++i) {
            // A record is 4 bytes, the name, 4 bytes, the data and 8 bytes for the two offsets. j
            // = 1 adds none, and j = 8 gives the end of the last record.
            at += 4 + entries[i].name.size() + 4 + entries[i].data.size() + 8;
        }
        return at;
    };
    const std::string good = core::seal_pack_file(good_body, password);
    const auto with_count = [&](std::uint32_t count) {
        std::string body = good_body;
        const std::size_t at = 4 + std::string_view(core::kPackHeader).size();
        for (int i = 0; i < 4; ++i) {
            // Writes the count low byte first into the plain body, which is sealed afterwards, so
            // the package still opens and only the count is off. 0xFFFFFFF0 becomes F0 FF FF FF,
            // which is -16 as a signed number.
            body[at + static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
        }
        return core::seal_pack_file(body, password);
    };
    struct Case {
        const char* name;
        std::string file;
        // Entries of package 5 (numbered_payloads) that still read as stored.
        int readable;
        // Its index size; 1 means unindexed (the placeholder entry).
        std::size_t indexed;
        // Whether packages 6 to 10 are still indexed.
        bool later_loaded;
    };
    // Failures come in two groups. When the file does not open with the right header, registration
    // stops and packages 6 to 10 stay unindexed too; when only the count or the index is unusable,
    // package 5 alone loses its entries. The cut at record_start(4) + 10 keeps the 4 + 2 + 4 bytes
    // ahead of the data of entry 4, so three entries read. The cut 3 bytes before record_start(8)
    // touches only offsets, so the data of all seven reads.
    const Case cases[] = {
        {"intact", good, 7, 7, true},
        {"empty header", core::make_pack_file("", entries, password), 0, 1, false},
        {"empty file", "", 0, 1, false},
        {"head only", good.substr(0, core::kPackHeadSize), 0, 1, false},
        {"not a package", "MZ" + random_bytes(200, 3), 0, 1, false},
        {"another password", core::seal_pack_file(good_body, "other"), 0, 1, false},
        {"cut inside the data of entry 4", good.substr(0, record_start(4) + 10), 3, 7, true},
        {"cut inside the offsets of entry 7", good.substr(0, record_start(8) - 3), 7, 7, true},
        {"cut after the count", good.substr(0, index_start), 0, 1, true},
        {"cut after the index", good.substr(0, record_start(1)), 0, 1, true},
        {"an older version",
         [&] {
             std::string old = good;
             old[4] = 1;
             return old;
         }(),
         0, 1, false},
        {"negative count", with_count(0xFFFFFFF0u), 0, 1, true},
        {"impossible count", with_count(0x7FFFFFFFu), 0, 1, true},
        {"count of zero", with_count(0), 0, 0, true},
        {"count below the records", with_count(2), 2, 2, true},
    };
    write_all_packages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::clear_resource_packages();
        write_package(5, c.file);
        core::register_resource_packages();
        const auto& table = core::resource_package_table();
        ASSERT_EQ(table[4].index.size(), c.indexed);
        const auto payloads = numbered_payloads(5, 7);
        for (std::size_t j = 1; j <= c.indexed; ++j) {
            const std::string bytes = core::load_pack_resource(static_cast<std::int64_t>(j), 5);
            // An index of 1 with nothing readable means the placeholder; its bytes are not
            // compared here, the load only has to return.
            if (static_cast<int>(j) <= c.readable) {
                EXPECT_EQ(bytes, payloads[j - 1]) << j;
            } else if (c.indexed > 1) {
                EXPECT_EQ(bytes, "") << j; // past a truncated end
            }
            core::load_pack_image(static_cast<std::int64_t>(j), 5);
        }
        // One past the index ends the program in every case; with a count of zero that is already
        // entry 1.
        expect_fatal([&] { core::load_pack_resource(static_cast<std::int64_t>(c.indexed) + 1, 5); },
                     "客户端程序不完整，偏移位置：" + std::to_string(c.indexed + 1) + "/5发生错误！");
        // Package 6 has 6 + 2 = 8 entries if registration got past package 5, and the placeholder
        // alone if not.
        EXPECT_EQ(table[5].index.size(), c.later_loaded ? 8u : 1u);
        EXPECT_EQ(core::load_pack_resource(1, 4), "package 4 entry 1");
    }
}

TEST_F(ResourcePack, EntriesPastATruncatedEndAreIndexedAtTheEnd) {
    const std::string file = core::make_pack_file(core::kPackHeader, entries_of(numbered_payloads(3, 6)),
                                                  core::kDefaultPackagePassword);
    write_all_packages();
    write_package(3, file.substr(0, file.size() / 2));
    core::register_resource_packages();
    const auto& index = core::resource_package_table()[2].index;
    ASSERT_EQ(index.size(), 6u);
    EXPECT_EQ(index[0].name, "e1");
    EXPECT_EQ(index[5].name, "");
    // Positions count from the end of the head, so the end of the cut file is its length less
    // kPackHeadSize. An entry whose record lies beyond it gets that position and an empty name,
    // yet keeps its place in the index.
    EXPECT_EQ(index[5].position, static_cast<std::int64_t>(file.size() / 2) - core::kPackHeadSize);
    EXPECT_EQ(core::load_pack_image(6, 3).bytes, "");
    EXPECT_EQ(core::load_pack_image(6, 3).x, 0);
}

TEST_F(ResourcePack, DataThatIsNoCompressedBlockGivesEmptyBytes) {
    write_all_packages();
    // Built by hand, since entries_of would compress the data. The bytes come back empty, but the
    // offsets 1 and 2 are still read, as they do not depend on unpacking.
    write_package(6, core::make_pack_file(core::kPackHeader, {{"raw", "plain bytes, not compressed", 1, 2}},
                                          core::kDefaultPackagePassword));
    core::register_resource_packages();
    EXPECT_EQ(core::load_pack_resource(1), "");
    const auto image = core::load_pack_image(1, 6);
    EXPECT_EQ(image.bytes, "");
    EXPECT_EQ(image.x, 1);
    EXPECT_EQ(image.y, 2);
}

TEST_F(ResourcePack, ThePasswordIsASetting) {
    write_all_packages();
    write_package(2, core::make_pack_file(core::kPackHeader, entries_of({"secret"}), "我的口令"));
    core::register_resource_packages();
    // Package 2 does not open with the default password. Package 3 was sealed with it, yet holds
    // only the placeholder because registration stopped at 2.
    EXPECT_EQ(core::resource_package_table()[1].index.size(), 1u);
    EXPECT_EQ(core::resource_package_table()[2].index.size(), 1u);

    core::clear_resource_packages();
    m_dir.write_settings("[系统]\r\npackkey=我的口令\r\n");
    EXPECT_EQ(core::package_password(), "我的口令");
    write_all_packages();
    for (int k = 1; k <= 10; ++k) {
        // All ten need the new password, as one package that does not open stops registration.
        // Reading from package 10 below shows that it ran to the end.
        write_package(k, core::make_pack_file(core::kPackHeader, entries_of({"secret"}), "我的口令"));
    }
    core::register_resource_packages();
    EXPECT_EQ(core::load_pack_resource(1, 2), "secret");
    EXPECT_EQ(core::load_pack_resource(1, 10), "secret");
}

} // namespace
