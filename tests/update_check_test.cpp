#include "core/check_value.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/startup.h"
#include "core/update_check.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/decompress.h"
#include "platform/desktop.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/handler_registry.h"
#include "platform/http_client.h"
#include "platform/lifetime.h"
#include "platform/sound.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/login_window.h"
#include "shell/registration.h"
#include "tests/support/quick_http.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/temp_program_dir.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::Reply;
using test_support::StandInServer;
using test_support::TempProgramDir;

struct ProgramEnded {
    int code;
};

// A signing key of the operators, as the update server would hold it.
class SigningKey {
public:
    explicit SigningKey(const char* type = "ED25519") {
        m_key = std::string_view(type) == "RSA"
                    ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048})
                    : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
        m_rsa = std::string_view(type) == "RSA";
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    std::string raw_public_hex() const {
        unsigned char raw[32];
        std::size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &length);
        return core::bytes_to_hex(std::string(reinterpret_cast<char*>(raw), length));
    }
    std::string der_public_hex() const {
        unsigned char* der = nullptr;
        const int length = i2d_PUBKEY(m_key, &der);
        std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
        OPENSSL_free(der);
        return core::bytes_to_hex(bytes);
    }
    std::string sign_hex(std::string_view message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, m_rsa ? EVP_sha256() : nullptr, nullptr, m_key);
        const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
        std::size_t length = 0;
        EVP_DigestSign(context.get(), nullptr, &length, bytes, message.size());
        std::string signature(length, '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes,
                       message.size());
        signature.resize(length);
        return core::bytes_to_hex(signature);
    }

private:
    EVP_PKEY* m_key = nullptr;
    bool m_rsa = false;
};

std::string hex_block(std::string_view text) {
    return core::bytes_to_hex(platform::compress_data(text));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        m_quick_http.emplace(2000);
        platform::set_exit_when_last_window_destroyed(false);
        platform::reset_lifetime_for_tests();
        platform::set_exit_hook([](int code) { throw ProgramEnded{code}; });
        platform::set_plain_message_box_hook(
            [this](const std::string&, const std::string& text) { m_plain_boxes.push_back(text); });
        core::reset_globals();
        core::reset_game_request_state();
        core::reset_update_state();
        core::reset_server_data();
        core::reset_message_log();
        auto& g = core::globals();
        g.client_version = core::kClientVersion;
        g.base_url = m_server.base_url();
        g.dpi_percent = 100;

        // Answers each message box (OK or cancel as set) and keeps its text.
        m_box_watch = std::make_unique<QTimer>();
        m_box_watch->setInterval(5);
        QObject::connect(m_box_watch.get(), &QTimer::timeout, [this] {
            for (const auto& box : platform::loaded_windows()) {
                if (box.definition() != "MessageBoxWindow") {
                    continue;
                }
                m_boxes.push_back(box.rich_text_box("超级编辑框_信息").plain_text());
                const auto ok = box.button("按钮_确定");
                click(ok.visible() ? (m_confirm ? ok : box.button("按钮_取消"))
                                   : box.button("按钮_提示确定"));
                return;
            }
        });
        m_box_watch->start();
    }

    void TearDown() override {
        m_box_watch.reset();
        for (const auto& w : platform::loaded_windows()) {
            w.destroy();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::unbind_all_handlers(shell::kLoginWindow);
        platform::unbind_all_handlers("MessageBoxWindow");
        platform::stop_music();
        shell::set_update_check_hook({});
        shell::reset_login_state();
        core::set_login_window_opener({});
        core::set_update_notes_view({});
        core::reset_update_state();
        core::reset_server_data();
        core::reset_message_log();
        core::reset_game_request_state();
        core::reset_globals();
        platform::set_plain_message_box_hook({});
        platform::set_exit_hook({});
        platform::reset_lifetime_for_tests();
        m_quick_http.reset();
    }

    static void click(const platform::Control& control) {
        auto* button = qobject_cast<QAbstractButton*>(control.widget());
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // The login window, where the check runs and its boxes open.
    platform::Window open_login_window() {
        shell::open_login_window();
        return platform::find_window(shell::kLoginWindow);
    }

    // Runs the check; the exit code when the program ended.
    static std::optional<int> run_check() {
        try {
            core::check_for_updates();
        } catch (const ProgramEnded& ended) {
            return ended.code;
        }
        return std::nullopt;
    }

    // A stand-in launcher: records its argument vector, one per line.
    std::filesystem::path write_launcher(std::string_view gbk_name, std::string_view record) const {
        const auto out = m_dir.path() / std::string(record);
        m_dir.write(gbk_name, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + out.string() + ".tmp' && mv '" +
                                  out.string() + ".tmp' '" + out.string() + "'\n");
        const auto file = platform::program_file(gbk_name);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        return out;
    }

    // What a started program recorded, once it has (the program runs apart).
    static std::optional<std::string> wait_for_record(const std::filesystem::path& record) {
        for (int i = 0; i < 500; ++i) {
            if (platform::file_exists(record)) {
                return platform::read_whole_file(record);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // An update answer: ignored field, update URL, manifest, and optionally
    // the script and its signature.
    std::string answer(std::string_view manifest, std::optional<std::string_view> script = {},
                       const SigningKey* key = nullptr) const {
        std::string text = "1|http://up.example/|" + hex_block(manifest);
        if (script) {
            text += "|" + hex_block(*script);
            if (key != nullptr) {
                text += "|" + key->sign_hex(text);
            }
        }
        return text;
    }

    void configure_key(const std::string& public_hex) const {
        m_dir.write_settings("[系统]\r\n" + std::string(core::kUpdateKeySetting) + "=" + public_hex + "\r\n");
    }

    TempProgramDir m_dir;
    StandInServer m_server;
    bool m_confirm = true;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_plain_boxes;

private:
    std::optional<test_support::QuickHttp> m_quick_http;
    std::unique_ptr<QTimer> m_box_watch;
};

const std::string kCurrent = "current bytes";
// One current file and one missing (so outdated) file, both under "data/".
const std::string kManifest =
    "a.dll@1@" + platform::md5_hex(kCurrent) + "@data/@x#b.dll@1@" + platform::md5_hex("new") + "@data/@y#";
const std::string kOutdated = "b.dll@1@" + platform::md5_hex("new") + "@data/@y#";

TEST_F(UpdateCheck, LauncherlessStartQueriesFindsOutdatedFilesAndHandsOverToTheLauncher) {
    const std::string pages = m_server.base_url() + "fx.htmlffffvffff";
    m_dir.write("abbe.dll", platform::compress_data("1|" + m_server.base_url() + "|aazuvaa|" + pages));
    m_dir.write("data/a.dll", kCurrent);
    m_server.on("/gx.php", answer(kManifest));
    shell::register_with_core();
    bool ticked = false;
    shell::set_update_check_hook([&] { ticked = true; });

    ASSERT_EQ(core::startup({}), 0);
    const auto window = platform::find_window(shell::kLoginWindow);
    ASSERT_TRUE(window.exists());
    ASSERT_TRUE(core::globals().started_without_launcher);
    for (int i = 0; i < 200 && !ticked; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(ticked) << "the login window's timer did not run the check";
    // The launcher arrives later (copied at the first login); the second choice is used here.
    const auto record = write_launcher("游戏.exe", "launcher-args.txt");

    EXPECT_EQ(run_check(), 0);
    EXPECT_EQ(window.timer("时钟1").period(), 0);
    EXPECT_EQ(window.label("标签1").caption(), "初次使用没有账号？");

    ASSERT_EQ(m_server.request_count(), 1u);
    const auto query = m_server.last();
    EXPECT_EQ(query.method, "POST");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(query.target, match, std::regex(R"(/gx\.php\?type=2&ver=100&t=(\d+))")))
        << query.target;
    EXPECT_LE(platform::text_to_int64(match[1].str()), 11111111);
    EXPECT_EQ(query.body, "");
    EXPECT_FALSE(query.header("Content-Type").has_value());
    EXPECT_FALSE(query.header("Content-Length").has_value());

    const std::vector<std::string> boxes = {"发现有1个游戏文件更新，请点击确定！"};
    EXPECT_EQ(m_boxes, boxes);
    const auto& s = core::update_state();
    EXPECT_EQ(s.update_url, "http://up.example/");
    EXPECT_EQ(s.update_manifest, kManifest);
    EXPECT_EQ(s.outdated_count, 1);

    const auto recorded = wait_for_record(record);
    ASSERT_TRUE(recorded.has_value());
    const std::vector<std::string> args = {platform::program_file("游戏.exe").string(), m_server.base_url()};
    EXPECT_EQ(lines_of(*recorded), args);
}

TEST_F(UpdateCheck, FieldsPaddedWithBlanksOrLineBreaksStillDecode) {
    m_dir.write("data/a.dll", kCurrent);
    const std::string hex = hex_block(kManifest);
    for (const std::string& reply :
         {answer(kManifest) + "\r\n", "1 | http://up.example/ |\t" + hex + " \n"}) {
        SCOPED_TRACE(reply.substr(reply.size() - 3));
        m_server.on_once("/gx.php", reply);
        EXPECT_EQ(core::query_update_manifest(), 1);
        EXPECT_EQ(core::update_state().update_manifest, kManifest);
        EXPECT_EQ(core::update_state().outdated_count, 1);
        EXPECT_EQ(core::update_state().update_url, "http://up.example/");
    }
}

TEST_F(UpdateCheck, EachQueryDrawsItsOwnNumberAndNothingOutdatedEndsQuietly) {
    m_dir.write("data/a.dll", kCurrent);
    m_server.on("/gx.php", answer("a.dll@1@" + platform::md5_hex(kCurrent) + "@data/@x#"));
    EXPECT_EQ(core::query_update_manifest(), 0);
    EXPECT_EQ(core::query_update_manifest(), 0);
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].target, requests[1].target);
    EXPECT_EQ(run_check(), std::nullopt);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(UpdateCheck, FailedQueryStartsDiscoveryAndTheFoundServerIsAskedAgain) {
    struct Case {
        const char* name;
        bool second_page_gives_address;
    };
    for (const Case c : {Case{"found", true}, Case{"not found", false}}) {
        SCOPED_TRACE(c.name);
        m_server.clear_requests();
        auto& g = core::globals();
        g.base_url = m_server.base_url() + "old/";
        g.server_bootstrap.discovery_key = "aazuvaa";
        g.server_bootstrap.discovery_urls =
            m_server.base_url() + "p1.htmlffffvffff" + m_server.base_url() + "p2.htmlffffvffff";
        m_server.on_once("/old/gx.php", "1|only two fields");
        m_server.on_once("/p1.html", "no address here");
        const std::string found = m_server.base_url() + "new/";
        m_server.on_once("/p2.html", c.second_page_gives_address
                                         ? "naabvb" + core::rc4_hex_encrypt(found, "aazuvaa") + "nvvbab"
                                         : std::string("nothing"));
        m_server.on_once("/new/gx.php", "1|http://up.example/|" + hex_block(""));
        const auto window = open_login_window();

        EXPECT_EQ(run_check(), std::nullopt);
        std::vector<std::string> paths;
        for (const auto& r : m_server.requests()) {
            paths.push_back(r.path());
        }
        std::vector<std::string> expected = {"/old/gx.php", "/p1.html", "/p2.html"};
        if (c.second_page_gives_address) {
            expected.push_back("/new/gx.php");
        }
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(g.base_url, c.second_page_gives_address ? found : m_server.base_url() + "old/");
        EXPECT_EQ(window.label("标签1").caption(),
                  c.second_page_gives_address ? "初次使用没有账号？" : "正在检查更新……");
        EXPECT_TRUE(m_boxes.empty());
        window.destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UpdateCheck, SignedScriptRunsThroughTheShellWithItsPlaceholdersFilled) {
    const SigningKey key;
    configure_key(key.raw_public_hex());
    m_dir.write("data/a.dll", kCurrent);
    const auto record = m_dir.path() / "script-ran.txt";
    const std::string script =
        "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" '[game]' '[GAMEURL]' '[upurl]' '[UpData]' "
        "'[alldata]' > '" +
        record.string() + ".tmp' && mv '" + record.string() + ".tmp' '" + record.string() + "'\n";
    m_server.on("/gx.php", answer(kManifest, script, &key));
    write_launcher("更新游戏.exe", "launcher-args.txt");
    open_login_window();

    EXPECT_EQ(run_check(), 0);
    const auto script_file = m_dir.path() / "updata.bat";
    ASSERT_TRUE(platform::file_exists(script_file));
    const auto recorded = wait_for_record(record);
    ASSERT_TRUE(recorded.has_value());
    const std::vector<std::string> expected = {
        script_file.string(), "0",       "game.exe", m_server.base_url(),
        "http://up.example/", kOutdated, kManifest};
    EXPECT_EQ(lines_of(*recorded), expected);
    EXPECT_FALSE(platform::file_exists(m_dir.path() / "launcher-args.txt"));
}

TEST_F(UpdateCheck, ADownloadedScriptThatIsNotProvenNeverRuns) {
    const SigningKey operators;
    const SigningKey stranger;
    const std::string marker = (m_dir.path() / "script-ran.txt").string();
    const std::string script = "#!/bin/sh\necho ran > '" + marker + "'\n";
    const std::string genuine = answer(kManifest, script, &operators);
    std::string tampered = genuine;
    tampered.replace(tampered.find("http://up.example/"), 18, "http://evil.test/x");

    struct Case {
        const char* name;
        std::string key_hex; // "" : no key configured
        std::string reply;
        std::string base_url;
    };
    const Case cases[] = {
        {"no key configured", "", genuine, m_server.base_url()},
        {"signed by another key", operators.raw_public_hex(), answer(kManifest, script, &stranger),
         m_server.base_url()},
        {"answer changed after signing", operators.raw_public_hex(), tampered, m_server.base_url()},
        {"no signature", operators.raw_public_hex(), answer(kManifest, script), m_server.base_url()},
        {"base URL that would change the script", operators.raw_public_hex(), genuine,
         m_server.base_url() + "$(touch${IFS}x)/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::reset_update_state();
        core::globals().base_url = c.base_url;
        m_dir.write_settings(c.key_hex.empty() ? std::string() : "[系统]\r\nupdatekey=" + c.key_hex + "\r\n");
        m_server.on_once("/", c.reply);
        const auto launcher_record = write_launcher("更新游戏.exe", "launcher-args.txt");
        const auto window = open_login_window();

        EXPECT_EQ(run_check(), 0);
        // The local launcher takes over instead.
        const auto recorded = wait_for_record(launcher_record);
        ASSERT_TRUE(recorded.has_value());
        EXPECT_EQ(lines_of(*recorded).back(), c.base_url);
        EXPECT_FALSE(platform::file_exists(m_dir.path() / "updata.bat"));
        EXPECT_FALSE(platform::file_exists(marker));
        EXPECT_NE(core::message_log_text().find("更新"), std::string::npos);

        std::filesystem::remove(launcher_record);
        window.destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        core::reset_message_log();
    }
}

TEST_F(UpdateCheck, AScriptThatCannotBeWrittenIsReportedAndNothingRuns) {
    const SigningKey key;
    configure_key(key.raw_public_hex());
    std::filesystem::create_directories(m_dir.path() / "updata.bat" / "in-the-way");
    m_server.on("/gx.php", answer(kManifest, "#!/bin/sh\n", &key));
    const auto launcher_record = write_launcher("更新游戏.exe", "launcher-args.txt");
    open_login_window();

    EXPECT_EQ(run_check(), std::nullopt);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].rfind("写入更新脚本失败：", 0), 0u) << m_boxes[1];
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(platform::file_exists(launcher_record));
}

TEST_F(UpdateCheck, DecliningKeepsTheLoginAndNoLauncherEndsWithTheIncompleteMessage) {
    m_server.on("/gx.php", answer(kManifest));
    open_login_window();
    m_confirm = false;
    EXPECT_EQ(run_check(), std::nullopt);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_plain_boxes.empty());

    m_confirm = true;
    EXPECT_EQ(run_check(), 0);
    const std::vector<std::string> expected = {"客户端不完整请重新下载，如有问题请联系QQ:10001"};
    EXPECT_EQ(m_plain_boxes, expected);
}

TEST_F(UpdateCheck, ManifestEntriesAreComparedByDigestInsideTheProgramDirectoryOnly) {
    m_dir.write("data/a.dll", "A");
    m_dir.write("top.dll", "T");
    const std::string md5_a = platform::md5_hex("A");
    const std::string md5_t = platform::md5_hex("T");
    std::string upper_t = md5_t;
    for (char& ch : upper_t) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    struct Entry {
        std::string text;
        bool outdated;
    };
    const Entry entries[] = {
        {"a.dll@1@" + md5_a + "@data/@x", false},   {"top.dll@1@" + md5_t + "@@x@more@fields", false},
        {"gone.dll@1@" + md5_a + "@data/@x", true}, // missing file
        {"four.dll@1@" + md5_a + "@data/", false},  // too few fields, even though missing
        {"top.dll@1@" + upper_t + "@@x", true},     // digests are compared exactly
        {"x.dll@1@" + md5_a + "@../@x", false},     // outside: refused
        {"../x.dll@1@" + md5_a + "@@x", false},     {"passwd@1@" + md5_a + "@/etc/@x", false},
        {"x.dll@1@" + md5_a + "@C:@x", false},      {"x.dll@1@" + md5_a + "@data\\..\\..\\@x", false},
    };
    std::string manifest;
    std::string expected;
    int count = 0;
    for (const auto& e : entries) {
        manifest += e.text + "#";
        if (e.outdated) {
            expected += e.text + "#";
            ++count;
        }
    }
    EXPECT_EQ(core::list_outdated_files(hex_block(manifest)), expected);
    EXPECT_EQ(core::update_state().outdated_count, count);
    EXPECT_EQ(core::update_state().update_manifest, manifest);
    EXPECT_NE(core::message_log_text().find("../x.dll"), std::string::npos);

    // A field that is not a compressed block gives an empty manifest.
    EXPECT_EQ(core::list_outdated_files("not hex"), "");
    EXPECT_EQ(core::update_state().outdated_count, 0);
    EXPECT_EQ(core::update_state().update_manifest, "");
}

// However many entries of a manifest lie outside the program directory, the
// check reports them in one line of the log and one of stderr: how many, and
// the first. The entries inside are compared as ever.
TEST_F(UpdateCheck, EntriesOutsideTheProgramDirectoryAreReportedInOneLine) {
    m_dir.write("data/a.dll", kCurrent);
    const std::string manifest = "x.dll@1@0@../@x#" + kManifest + "passwd@1@0@/etc/@x#y.dll@1@0@C:@x#";
    m_server.on("/gx.php", answer(manifest));
    open_login_window();
    m_confirm = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_check(), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(m_boxes, std::vector<std::string>{"发现有1个游戏文件更新，请点击确定！"});
    const std::string line = "更新清单中有3个文件路径不在游戏目录内，已忽略，第一个：../x.dll";
    std::vector<std::string> reported;
    for (const std::string& printed : lines_of(err)) {
        if (printed.rfind("quarvel: ", 0) == 0) {
            reported.push_back(printed);
        }
    }
    EXPECT_EQ(reported, std::vector<std::string>{"quarvel: " + platform::gbk_to_utf8(line)});
    const std::string& log = core::message_log_text();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("不在游戏目录内"), log.rfind("不在游戏目录内")) << log;
}

TEST(UpdateSignature, EveryKeyFormVerifiesOnlyItsOwnSignatureOfTheSameText) {
    const SigningKey ed;
    const SigningKey rsa("RSA");
    const SigningKey other;
    const std::string text = "1|http://up.example/|abcd|ef01";
    struct Case {
        const char* name;
        std::string message;
        std::string signature;
        std::string key;
        bool valid;
    };
    const Case cases[] = {
        {"raw Ed25519", text, ed.sign_hex(text), ed.raw_public_hex(), true},
        {"DER Ed25519", text, ed.sign_hex(text), ed.der_public_hex(), true},
        {"DER RSA", text, rsa.sign_hex(text), rsa.der_public_hex(), true},
        {"other text", text + "x", ed.sign_hex(text), ed.raw_public_hex(), false},
        {"other key", text, other.sign_hex(text), ed.raw_public_hex(), false},
        {"RSA signature, Ed25519 key", text, rsa.sign_hex(text), ed.der_public_hex(), false},
        {"no signature", text, "", ed.raw_public_hex(), false},
        {"signature not hex", text, "zz", ed.raw_public_hex(), false},
        {"key not a key", text, ed.sign_hex(text), "00112233", false},
        {"no key", text, ed.sign_hex(text), "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::verify_update_signature(c.message, c.signature, c.key), c.valid) << c.name;
    }
}

// An update block that declares or inflates to more than a few MB is no
// real update: it is refused before it grows, with a line in the log, and
// the start goes on as with nothing to update. A well-formed answer after it
// works as ever.
TEST_F(UpdateCheck, AnOversizedManifestOrScriptIsRefusedAndTheStartGoesOn) {
    // 64 MB of zeros, about 64 KB compressed, under whatever size the block declares.
    const std::string zeros_block = platform::compress_data(std::string(64u << 20, '\0'));
    const auto declaring = [&](std::uint32_t n) {
        std::string block = zeros_block;
        for (int i = 0; i < 4; ++i) {
            block[4 + static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
        }
        return core::bytes_to_hex(block);
    };
    struct Case {
        const char* name;
        bool in_script; // else in the manifest
        std::uint32_t declared;
        const char* logged;
    };
    const Case cases[] = {
        {"manifest declaring 256 MB", false, 256u << 20, "更新清单超过4MB，已拒绝"},
        {"manifest declaring 3 MB", false, 3u << 20, "更新清单超过4MB，已拒绝"},
        {"script declaring 256 MB", true, 256u << 20, "更新脚本超过4MB，已拒绝"},
        {"script declaring 3 MB", true, 3u << 20, "更新脚本超过4MB，已拒绝"},
    };
    m_dir.write("data/a.dll", kCurrent);
    open_login_window();
    m_confirm = false; // were an update offered, it is declined
    for (const auto& c : cases) {
        core::reset_message_log();
        core::reset_update_state();
        m_boxes.clear();
        const std::string reply =
            c.in_script ? "1|http://up.example/|" + hex_block(kManifest) + "|" + declaring(c.declared)
                        : "1|http://up.example/|" + declaring(c.declared);
        m_server.on_once("/gx.php", reply);
        EXPECT_EQ(run_check(), std::nullopt) << c.name;
        EXPECT_TRUE(m_boxes.empty()) << c.name;
        EXPECT_NE(core::message_log_text().find(c.logged), std::string::npos) << c.name;
        EXPECT_EQ(core::update_state().update_script, "") << c.name;
        if (!c.in_script) {
            EXPECT_EQ(core::update_state().update_manifest, "") << c.name;
        }
    }

    m_server.on_once("/gx.php", answer(kManifest, "script"));
    EXPECT_EQ(core::query_update_manifest(), 1);
    EXPECT_EQ(core::update_state().update_manifest, kManifest);
    EXPECT_EQ(core::update_state().update_script, "script");
}

// The script's placeholders are filled only when the filled script stays
// within the 4 MB a script block may hold; a placeholder a filled value
// brings in counts too. A script over it is refused before it grows, the
// start goes on without the update, and one within it fills as ever.
TEST_F(UpdateCheck, AScriptThatWouldFillPastTheBoundIsRefusedBeforeItIsFilled) {
    constexpr std::size_t kBound = 4194304;
    const std::string filler = std::string(1000, 'z') + "#"; // an entry of too few fields
    const std::string manifest = kManifest + filler;
    // An outdated (missing) file whose name is itself a placeholder.
    const std::string nested_entry = "b[alldata].dll@1@" + platform::md5_hex("new") + "@data/@y#";
    const std::string nested_manifest = kManifest + nested_entry + filler;
    const auto repeated = [](std::string_view text, std::size_t n) {
        std::string out;
        out.reserve(text.size() * n);
        for (std::size_t i = 0; i < n; ++i) {
            out.append(text);
        }
        return out;
    };
    // A script of `n` copies of a placeholder filled by the manifest, padded
    // so that the filled script is `filled` bytes.
    const auto padded_to = [&](std::string_view placeholder, std::size_t n, std::size_t filled) {
        return repeated(placeholder, n) + std::string(filled - n * manifest.size(), '.');
    };
    const std::size_t fit = kBound / manifest.size();
    struct Case {
        const char* name;
        std::string manifest;
        std::string script;
        std::string filled; // empty: refused
    };
    const Case cases[] = {
        {"444444 [alldata]", manifest, repeated("[alldata]", 444444), ""},
        {"mixed case [AllData] just past", manifest, padded_to("[AllData]", fit, kBound) + ".", ""},
        {"[updata] bringing [alldata]", nested_manifest, repeated("[updata]", 4000), ""},
        {"[UpData] past", manifest, repeated("[UpData]", kBound / kOutdated.size() + 1), ""},
        {"[alldata] exactly at the bound", manifest, padded_to("[alldata]", fit, kBound),
         repeated(manifest, fit) + std::string(kBound - fit * manifest.size(), '.')},
        {"mixed case within", manifest, "a [AllData] b [ALLDATA] c [updata] [game]",
         "a " + manifest + " b " + manifest + " c " + kOutdated + " game.exe"},
        {"[updata] bringing [alldata] within", nested_manifest, "[updata]",
         kOutdated + "b" + nested_manifest + ".dll@1@" + platform::md5_hex("new") + "@data/@y#"},
    };
    m_dir.write("data/a.dll", kCurrent);
    open_login_window();
    m_confirm = false; // the update offered is declined
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::reset_message_log();
        core::reset_update_state();
        m_boxes.clear();
        m_server.on_once("/gx.php", answer(c.manifest, c.script));
        EXPECT_EQ(run_check(), std::nullopt);
        const auto& s = core::update_state();
        const bool logged =
            core::message_log_text().find("更新脚本超过4MB，已拒绝，本次不更新。") != std::string::npos;
        if (c.filled.empty()) {
            EXPECT_TRUE(logged);
            EXPECT_TRUE(m_boxes.empty());
            EXPECT_LE(s.update_script.capacity(), 1u << 20);
        } else {
            EXPECT_FALSE(logged);
            EXPECT_EQ(m_boxes.size(), 1u);
            EXPECT_TRUE(s.update_script == c.filled) << s.update_script.size() << " bytes";
        }
    }
}

// However often and however spelt a manifest names a file, the check reads
// it once; what is outdated is decided as ever.
TEST_F(UpdateCheck, EachFileIsReadOnceWhateverTheManifestNamesIt) {
    const std::string big(300000, 'b');
    m_dir.write("data/a.dll", big);
    m_dir.write("top.dll", "T");
    std::filesystem::create_symlink(m_dir.path() / "data" / "a.dll", m_dir.path() / "link.dll");
    const std::string md5_big = platform::md5_hex(big);
    const std::string md5_t = platform::md5_hex("T");
    const std::string wrong = platform::md5_hex("other");
    struct Entry {
        std::string text;
        bool outdated;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < 20; ++i) {
        entries.push_back({"a.dll@1@" + md5_big + "@data/@x", false});
    }
    const Entry others[] = {
        {"a.dll@1@" + wrong + "@data/@x", true},      {"a.dll@1@" + md5_big + "@data\\@x", false},
        {"a.dll@1@" + md5_big + "@./data/@x", false}, {"a.dll@1@" + wrong + "@data//@x", true},
        {"link.dll@1@" + md5_big + "@@x", false},     {"top.dll@1@" + md5_t + "@@x", false},
        {"top.dll@1@" + wrong + "@@x", true},         {"gone.dll@1@" + platform::md5_hex("") + "@@x", false},
        {"gone.dll@1@" + wrong + "@@x", true},
    };
    entries.insert(entries.end(), std::begin(others), std::end(others));
    std::string manifest;
    std::string expected;
    for (const auto& e : entries) {
        manifest += e.text + "#";
        if (e.outdated) {
            expected += e.text + "#";
        }
    }
    m_server.on("/gx.php", answer(manifest, "[updata]"));

    const std::uint64_t before = platform::md5_files_read();
    EXPECT_EQ(core::query_update_manifest(), 1);
    EXPECT_EQ(platform::md5_files_read() - before, 2u); // data/a.dll and top.dll
    EXPECT_EQ(core::update_state().update_script, expected);
    EXPECT_EQ(core::update_state().outdated_count, 4);

    // The next check reads them again: a file may have changed in between.
    EXPECT_EQ(core::query_update_manifest(), 1);
    EXPECT_EQ(platform::md5_files_read() - before, 4u);
}

// Files are read in chunks; the digest is that of all their bytes, whatever
// their size against a chunk.
TEST_F(UpdateCheck, FilesReadInChunksHaveTheDigestOfTheirWholeBytes) {
    std::string manifest;
    std::string expected;
    std::uint32_t seed = 1;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                   std::size_t{65537}, std::size_t{5 * 65536 + 123}}) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<char>(seed >> 24);
        }
        const std::string name = "f" + platform::int64_to_text(static_cast<std::int64_t>(size)) + ".bin";
        m_dir.write("data/" + name, bytes);
        manifest += name + "@1@" + platform::md5_hex(bytes) + "@data/@x#";
        // The digest of all but the last byte, or of one more byte, is another file's.
        const std::string other = size == 0 ? std::string("\0", 1) : bytes.substr(0, size - 1);
        const std::string entry = name + "@1@" + platform::md5_hex(other) + "@data/@x#";
        manifest += entry;
        expected += entry;
    }
    const std::uint64_t before = platform::md5_files_read();
    EXPECT_EQ(core::list_outdated_files(hex_block(manifest)), expected);
    EXPECT_EQ(core::update_state().outdated_count, 6);
    EXPECT_EQ(platform::md5_files_read() - before, 6u); // through the digest that reads in chunks
}

TEST_F(UpdateCheck, UpdateNotesAreFetchedAndShownAsRichText) {
    std::vector<std::string> shown;
    core::set_update_notes_view([&](const std::string& rtf) { shown.push_back(rtf); });
    m_server.on("/updata.txt", "<黄>新版本{1}");
    m_server.on("/notes/today.txt", "<红>today");

    core::show_update_notes();
    EXPECT_EQ(core::server_data().update_notes_url, m_server.base_url() + "updata.txt");
    core::server_data().update_notes_url = m_server.base_url() + "notes/today.txt";
    core::show_update_notes();
    core::server_data().update_notes_url = "http://127.0.0.1:1/dead.txt";
    core::show_update_notes();

    const std::vector<std::string> expected = {
        core::tags_to_rtf("<黄>新版本{1}", core::rtf_prologue()),
        core::tags_to_rtf("<红>today", core::rtf_prologue()),
        core::tags_to_rtf("", core::rtf_prologue()),
    };
    EXPECT_EQ(shown, expected);
}

} // namespace
