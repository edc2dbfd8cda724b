#include "core/update_check.h"

#include "core/check_value.h"
#include "core/globals.h"
#include "core/markup_colours.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/server_discovery.h"
#include "core/startup.h"
#include "core/text_format.h"
#include "platform/codepage.h"
#include "platform/decompress.h"
#include "platform/desktop.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/lifetime.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text_number.h"
#include "platform/text_util.h"
#include "platform/window.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace core {
namespace {

constexpr const char* kLoginWindow = "LoginWindow";
constexpr const char* kLauncher = "更新游戏.exe";
constexpr const char* kSecondLauncher = "游戏.exe";
constexpr const char* kScriptFile = "\\updata.bat";
constexpr const char* kShell = "/bin/sh";
constexpr const char* kSupportContact = "10001";
// A manifest lists the game's files and a script is a few lines; a block
// that declares or inflates to more is no real update (the answer comes
// before any login, from whoever answers the address).
constexpr std::uint64_t kMaxUpdateBlockBytes = 4u << 20;

UpdateNotesView& notes_view() {
    static UpdateNotesView view;
    return view;
}

// The occurrences of `key` (lower case) in `folded` (the text in lower
// case) that `replace_no_case` replaces: left to right, never overlapping.
std::uint64_t count_no_case(std::string_view folded, std::string_view key) {
    std::uint64_t count = 0;
    for (auto at = folded.find(key); at != std::string_view::npos; at = folded.find(key, at + key.size())) {
        ++count;
    }
    return count;
}

// Replaces every occurrence of `key` (lower case), in any letter case, given
// the text in lower case; inserted text is not searched again.
void replace_no_case(std::string& text, std::string_view folded, std::string_view key,
                     std::string_view value) {
    std::string out;
    std::size_t from = 0;
    for (auto at = folded.find(key); at != std::string_view::npos; at = folded.find(key, from)) {
        out.append(text, from, at - from);
        out.append(value);
        from = at + key.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

void set_login_label(std::string_view caption, std::uint32_t colour) {
    const auto window = platform::find_window(kLoginWindow);
    if (!window.exists()) {
        return;
    }
    const auto label = window.label("标签1");
    label.set_caption(caption);
    label.set_text_colour(colour);
}

// Longer than any path a file system takes.
constexpr std::size_t kOutsidePathShownBytes = 4096;

// A refusal the player cannot act on goes to the log and to stderr.
void report(const std::string& gbk_text) {
    log_message("<红>" + gbk_text, kSystemChannel);
    std::fprintf(stderr, "quarvel: %s\n", platform::gbk_to_utf8(gbk_text).c_str());
}

// A path of the manifest stays inside the program directory.
bool confined_path(std::string_view gbk_path) {
    const std::string path = platform::gbk_to_utf8(gbk_path);
    if (path.empty() || path.front() == '/' || path.front() == '\\') {
        return false;
    }
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (path.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The base URL goes into the script as it stands: only the characters of a
// plain address may, so it can never change what the script does.
bool plain_address(std::string_view url) {
    constexpr std::string_view kOther = "-._~:/%@+,[]";
    return !url.empty() && std::all_of(url.begin(), url.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || kOther.find(c) != std::string_view::npos;
    });
}

std::string configured_update_key() {
    return platform::read_profile_string(settings_file(), kSystemSection, kUpdateKeySetting, "");
}

std::string query_address() {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> draw(0, 11111111);
    const auto& g = globals();
    return g.base_url + "gx.php?type=2&ver=" + platform::int64_to_text(g.client_version) +
           "&t=" + platform::int64_to_text(draw(random));
}

// Starts the program and ends the client; a program that does not start is
// reported and the login goes on.
void hand_over(const std::filesystem::path& program, const std::vector<std::string>& args) {
    if (!platform::start_detached(program, args)) {
        show_message_dialog("无法启动更新程序：" + platform::utf8_to_gbk(program.string()), message_notice);
        return;
    }
    platform::exit_program(0);
}

void run_update_script() {
    const auto path = platform::program_file(kScriptFile);
    if (!platform::write_whole_file(path, update_state().update_script)) {
        show_message_dialog("写入更新脚本失败：" + platform::utf8_to_gbk(path.string()) + "，更新未运行。",
                            message_notice);
        return;
    }
    // The shell reads the file: nothing of it reaches a command line.
    hand_over(kShell, {path.string()});
}

void start_launcher() {
    const std::vector<std::string> args = {platform::gbk_to_utf8(globals().base_url)};
    for (const char* name : {kLauncher, kSecondLauncher}) {
        const auto launcher = platform::program_file(name);
        if (platform::file_exists(launcher)) {
            hand_over(launcher, args);
            return;
        }
    }
    platform::show_plain_message_box({}, std::string("客户端不完整请重新下载，如有问题请联系QQ:") +
                                             kSupportContact);
    platform::exit_program(0);
}

bool script_may_run() {
    const auto& s = update_state();
    if (s.update_script.empty()) {
        return false;
    }
    if (!s.script_signed) {
        report(configured_update_key().empty() ? "未设置更新公钥，不运行下载的更新脚本。"
                                               : "更新脚本的签名无效，未运行。");
        return false;
    }
    if (!plain_address(globals().base_url)) {
        report("服务器地址含有不允许的字符，不运行更新脚本。");
        return false;
    }
    return true;
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

PkeyPtr public_key_from(std::string_view der_or_raw) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der_or_raw.data());
    if (der_or_raw.size() == 32) {
        return PkeyPtr(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes, der_or_raw.size()),
                       EVP_PKEY_free);
    }
    return PkeyPtr(d2i_PUBKEY(nullptr, &bytes, static_cast<long>(der_or_raw.size())), EVP_PKEY_free);
}

} // namespace

UpdateState& update_state() {
    static UpdateState state;
    return state;
}

void reset_update_state() {
    update_state() = UpdateState{};
}

bool verify_update_signature(std::string_view message, std::string_view signature_hex,
                             std::string_view public_key_hex) {
    const std::string key_bytes = hex_to_bytes(public_key_hex);
    const std::string signature = hex_to_bytes(signature_hex);
    if (key_bytes.empty() || signature.empty()) {
        return false;
    }
    const PkeyPtr key = public_key_from(key_bytes);
    if (!key) {
        return false;
    }
    const EVP_MD* digest = nullptr;
    switch (EVP_PKEY_get_base_id(key.get())) {
    case EVP_PKEY_ED25519:
        break; // signs the message itself
    case EVP_PKEY_RSA:
        digest = EVP_sha256();
        break;
    default:
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

namespace {

void report_oversized(std::string_view what) {
    report(std::string(what) + "超过" + platform::int64_to_text(kMaxUpdateBlockBytes >> 20) +
           "MB，已拒绝，本次不更新。");
}

// The text of a manifest or script block; one beyond the bound is refused
// with a line in the log, and `refused` is set.
std::string update_block_text(std::string_view hex, std::string_view what, bool& refused) {
    bool too_large = false;
    std::string text = platform::decompress_data(hex_to_bytes(hex), kMaxUpdateBlockBytes, &too_large);
    if (too_large) {
        report_oversized(what);
        refused = true;
    }
    return text;
}

struct Placeholder {
    std::string_view key; // lower case
    std::string_view value;
};

// Fills the placeholders one kind after another, as the script expects
// (a value may itself hold a later placeholder, which is filled in turn).
// Each filled text is measured before it is built: a few hundred thousand
// "[alldata]" over a large manifest would otherwise ask for gigabytes. One
// that would pass the block bound is refused and the script dropped.
bool fill_script_placeholders(std::string& script, std::initializer_list<Placeholder> placeholders) {
    for (const auto& p : placeholders) {
        const std::string folded = platform::ascii_lower(script);
        const std::uint64_t count = count_no_case(folded, p.key);
        if (count == 0) {
            continue;
        }
        // Never wraps: the matches lie inside the script.
        const std::uint64_t kept = script.size() - count * p.key.size();
        if (kept > kMaxUpdateBlockBytes || p.value.size() > (kMaxUpdateBlockBytes - kept) / count) {
            report_oversized("更新脚本");
            script.clear();
            script.shrink_to_fit();
            return false;
        }
        replace_no_case(script, folded, p.key, p.value);
    }
    return true;
}

// The digest of a file of the manifest, each file read once per check
// however often and however spelt the manifest names it (an answer of a few
// bytes can name a large file many times). A missing or unreadable file has
// the digest of no bytes.
const std::string& file_digest(const std::filesystem::path& file,
                               std::map<std::filesystem::path, std::string>& digests) {
    static const std::string no_bytes = platform::md5_hex("");
    if (!platform::file_exists(file)) {
        return no_bytes;
    }
    std::error_code ec;
    auto resolved = std::filesystem::canonical(file, ec);
    if (ec) {
        resolved = file.lexically_normal();
    }
    auto [at, added] = digests.try_emplace(std::move(resolved));
    if (added) {
        at->second = platform::md5_file_hex(file).value_or(no_bytes);
    }
    return at->second;
}

} // namespace

std::string list_outdated_files(std::string_view hex_manifest) {
    auto& s = update_state();
    bool refused = false;
    s.update_manifest = update_block_text(hex_manifest, "更新清单", refused);
    s.outdated_count = 0;
    std::string outdated;
    std::map<std::filesystem::path, std::string> digests;
    // A manifest may name any number of such paths: one line reports them all.
    std::int64_t outside = 0;
    std::string first_outside;
    for (const auto entry : platform::split_text(s.update_manifest, "#")) {
        const auto fields = platform::split_text(entry, "@");
        if (fields.size() < 5) {
            continue;
        }
        std::string relative = std::string(fields[3]) + std::string(fields[0]);
        if (!confined_path(relative)) {
            if (outside++ == 0) {
                first_outside = std::move(relative);
            }
            continue;
        }
        if (file_digest(platform::program_file(relative), digests) != fields[2]) {
            outdated.append(entry);
            outdated.push_back('#');
            ++s.outdated_count;
        }
    }
    if (outside > 0) {
        report("更新清单中有" + platform::int64_to_text(outside) +
               "个文件路径不在游戏目录内，已忽略，第一个：" +
               bounded_text(first_outside, kOutsidePathShownBytes));
    }
    return outdated;
}

int query_update_manifest() {
    const std::string answer = platform::http_request(query_address(), "POST");
    // A server may end its fields with blanks or a line break; hex decoding
    // takes none of them.
    auto fields = platform::split_text(answer, "|");
    for (auto& field : fields) {
        field = platform::trim_view(field);
    }
    if (fields.size() < 3) {
        return -1;
    }
    auto& s = update_state();
    s.update_url = std::string(fields[1]);
    const std::string outdated = list_outdated_files(fields[2]);
    bool script_refused = false;
    if (fields.size() >= 4) {
        s.update_script = update_block_text(fields[3], "更新脚本", script_refused);
        const std::string signed_text =
            answer.substr(0, static_cast<std::size_t>(fields[3].data() - answer.data()) + fields[3].size());
        const std::string key = configured_update_key();
        s.script_signed =
            fields.size() >= 5 && !key.empty() && verify_update_signature(signed_text, fields[4], key);
    }
    set_login_label("初次使用没有账号？", kWhite);
    if (outdated.empty() || script_refused) {
        return 0;
    }
    if (!fill_script_placeholders(s.update_script, {{"[game]", "game.exe"},
                                                    {"[gameurl]", globals().base_url},
                                                    {"[upurl]", s.update_url},
                                                    {"[updata]", outdated},
                                                    {"[alldata]", s.update_manifest}})) {
        return 0;
    }
    return 1;
}

void check_for_updates() {
    if (const auto window = platform::find_window(kLoginWindow); window.exists()) {
        window.timer("时钟1").set_period(0);
    }
    set_login_label("正在检查更新……", kYellow);

    int result = query_update_manifest();
    if (result == -1) {
        auto& bootstrap = globals().server_bootstrap;
        std::string found = discover_game_server(bootstrap.discovery_key, bootstrap.discovery_urls);
        if (!found.empty()) {
            set_base_url(std::move(found));
            result = query_update_manifest();
        }
    }
    if (result != 1) {
        return;
    }
    const std::string question =
        "发现有" + platform::int64_to_text(update_state().outdated_count) + "个游戏文件更新，请点击确定！";
    if (!show_message_dialog(question, message_confirmation)) {
        return;
    }
    if (script_may_run()) {
        run_update_script();
    } else {
        start_launcher();
    }
}

void show_update_notes() {
    auto& url = server_data().update_notes_url;
    if (url.empty()) {
        url = globals().base_url + "updata.txt";
    }
    const std::string notes = platform::http_request(url);
    if (notes_view()) {
        notes_view()(tags_to_rtf(bounded_text(notes, kLongTextShownBytes), rtf_prologue()));
    }
}

void set_update_notes_view(UpdateNotesView view) {
    notes_view() = std::move(view);
}

} // namespace core
