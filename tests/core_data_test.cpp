/*
 * Checks how core::load_core_data turns data/data.dll into the global core data tables, and how it
 * ends the program with one notice when the file cannot be read or parsed. Each test writes the
 * file into a temporary program directory, calls load() and then reads the tables and the message
 * box texts. The fixture resets the tables, the globals and the lifetime state around each test,
 * since all of them outlive a single test. Its exit hook throws, so a program end comes back as an
 * exit code and the test process goes on.
 */
#include "core/core_data.h"
#include "core/globals.h"
#include "core/window_forms.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/window.h"
#include "tests/support/box_answerer.h"
#include "tests/support/temp_program_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Carries the exit code from the exit hook up through load_core_data to load().
struct ProgramEnded {
    int code;
};

// Each table with the key it comes from.
std::vector<std::pair<const char*, core::JsonValue*>> tables_by_key() {
    // The order must stay the same from call to call: EveryMemberFillsItsTable numbers the keys by
    // their place here, once when writing and once when checking.
    auto& t = core::core_data_tables();
    return {{"item", &t.item_table},    {"map", &t.map_table},          {"monster", &t.monster_table},
            {"skill", &t.skill_table},  {"boss", &t.boss_table},        {"sc", &t.collection_table},
            {"title", &t.title_table},  {"city", &t.city_table},        {"achieve", &t.achievement_table},
            {"jue", &t.nobility_table}, {"shuxing", &t.attribute_table}};
}

class CoreData : public ::testing::Test {
protected:
    void SetUp() override {
        core::reset_core_data_tables();
        core::reset_globals();
        core::globals().dpi_percent = 100;
        ASSERT_TRUE(core::register_window_forms());
        platform::set_exit_when_last_window_destroyed(false);
        // Throwing keeps the code behind the exit call from running, as a real exit would.
        platform::set_exit_hook([](int code) { throw ProgramEnded{code}; });
        // The data is loaded while the game is entered, over the login window.
        m_login = platform::load_window("LoginWindow");
    }
    void TearDown() override {
        m_login.destroy();
        core::reset_core_data_tables();
        platform::set_exit_hook(nullptr);
        platform::reset_lifetime_for_tests();
        core::reset_globals();
    }

    // The texts of the message boxes shown so far.
    const std::vector<std::string>& notices() const { return m_boxes.texts(); }

    // Runs load_core_data; the exit code when the program ended.
    std::optional<int> load() {
        // Only ProgramEnded is caught, so another exception still fails the test.
        try {
            core::load_core_data();
        } catch (const ProgramEnded& ended) {
            return ended.code;
        }
        return std::nullopt;
    }

    test_support::TempProgramDir m_dir;
    test_support::BoxAnswerer m_boxes;
    platform::Window m_login;
};

TEST_F(CoreData, EveryMemberFillsItsTable) {
    std::string json = "{";
    int n = 0;
    for (const auto& [key, table] : tables_by_key()) {
        ++n;
        // Each key gets its own number, so two swapped tables are noticed: "item" holds id 1 and
        // "map" holds id 2.
        json += std::string(n > 1 ? "," : "") + "\"" + key + "\":[{\"id\":" + std::to_string(n) +
                ",\"name\":\"名称" + std::to_string(n) + "\"}]";
    }
    m_dir.write("/data/data.dll", json + "}");
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(notices().empty());
    n = 0;
    for (const auto& [key, table] : tables_by_key()) {
        ++n;
        SCOPED_TRACE(key);
        EXPECT_EQ(table->count(), 1);
        EXPECT_EQ(table->element(1).member("id").as_int64(), n);
        EXPECT_EQ(table->element(1).member("name").as_text(), "名称" + std::to_string(n));
    }
}

TEST_F(CoreData, BadFilesEndTheProgramWithTheirNotice) {
    struct Case {
        const char* name;
        std::optional<std::string> file; // nothing: no file at all
        const char* notice;              // nullptr: loads without a notice
    };
    const Case cases[] = {
        {"missing file", std::nullopt, "载入核心数据出错！"},
        {"empty file", std::string(), "载入核心数据出错！"},
        {"not JSON", std::string("this is not json"), "解析核心数据出错！"},
        {"blank", std::string("  \r\n"), "解析核心数据出错！"},
        {"cut object", std::string("{\"item\":[{\"id\":1}"), "解析核心数据出错！"},
        {"a bare number", std::string("42"), "解析核心数据出错！"},
        {"empty object", std::string("{}"), nullptr},
        {"an array", std::string("[1,2,3]"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::reset_core_data_tables();
        // The 5 makes the table non-null, so the is_null check below cannot pass on a table the
        // load left alone.
        core::core_data_tables().item_table.set_int64(5); // must be replaced by every successful load
        m_boxes.clear();
        // Takes away the file of the round before; on the first round there is none, and remove
        // then just returns false.
        std::filesystem::remove(m_dir.path() / "data" / "data.dll");
        // No value and an empty string differ: the second writes a file of zero bytes.
        if (c.file) {
            m_dir.write("/data/data.dll", *c.file);
        }
        const auto ended = load();
        if (c.notice == nullptr) {
            EXPECT_EQ(ended, std::nullopt);
            EXPECT_TRUE(notices().empty());
            // Valid JSON without known members is no error, so even "[1,2,3]" loads and leaves
            // each table null.
            for (const auto& [key, table] : tables_by_key()) {
                EXPECT_TRUE(table->is_null()) << key;
            }
        } else {
            // The exit code is 0 for the failures too; only the notice tells them apart.
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(notices(), std::vector<std::string>{c.notice});
        }
    }
}

TEST_F(CoreData, MissingMembersLeaveTheirTablesNull) {
    m_dir.write("/data/data.dll", "{\"map\":[{\"exp\":100},{\"exp\":400}],\"jue\":[]}");
    EXPECT_EQ(load(), std::nullopt);
    const auto& t = core::core_data_tables();
    EXPECT_EQ(t.map_table.count(), 2);
    EXPECT_EQ(t.map_table.element(2).member("exp").as_int64(), 400);
    // An empty array stays an array, unlike a member that is absent, which gives null.
    EXPECT_EQ(t.nobility_table.type(), core::json_array);
    EXPECT_TRUE(t.item_table.is_null());
    EXPECT_TRUE(t.attribute_table.is_null());
}

// The generated demo data must load into every table.
TEST_F(CoreData, DemoCoreDataLoads) {
    const std::filesystem::path demo =
        std::filesystem::path(QUARVEL_BINARY_DIR) / "bin" / "data" / "data.dll";
    const auto bytes = platform::read_whole_file(demo);
    if (!bytes) {
        GTEST_SKIP() << "demo data not generated: " << demo;
    }
    m_dir.write("/data/data.dll", *bytes);
    EXPECT_EQ(load(), std::nullopt);
    for (const auto& [key, table] : tables_by_key()) {
        EXPECT_EQ(table->type(), core::json_array) << key;
        EXPECT_GT(table->count(), 0) << key;
    }
    const auto& t = core::core_data_tables();
    EXPECT_EQ(t.item_table.element(1).member("aclass").as_text(), "装备");
    EXPECT_GE(t.monster_table.count(), 37); // the world boss and the realm bosses are fixed monsters
}

} // namespace
