#pragma once
// The update check of a start without launcher: the game server's manifest
// is compared with the files of the program directory by MD5, and when files
// are outdated and the player agrees, the client hands over to the update
// script the server sent (only when it is signed) or to the local launcher,
// and ends. Also the update notes of the welfare page.
//
// Update answer: fields separated by "|": (not read) | update URL | hex of
// the compressed manifest | optional hex of the compressed update script
// template | optional hex signature. The signature covers the text of the
// first four fields joined by "|", under the public key of the "系统"
// setting "updatekey": hex of a DER public key (Ed25519, or RSA with
// SHA-256), or the 64 hex digits of a raw Ed25519 key. Without a key, or with
// a signature that does not verify, the script is never written or run.

#include <functional>
#include <string>
#include <string_view>

namespace core {

inline constexpr const char* kUpdateKeySetting = "updatekey";

// What the last query left, read by the hand-over.
struct UpdateState {
    std::string update_url;
    std::string update_manifest; // the whole decompressed manifest
    std::string update_script;   // the template, its placeholders filled once files are outdated
    bool script_signed = false;  // the script came with a valid signature
    int outdated_count = 0;
};

UpdateState& update_state();
void reset_update_state();

// The periodic event of the login window's "时钟1": runs the check once.
// May end the program after starting the update script or the launcher.
void check_for_updates();

// 1 when outdated files were found, 0 when the query succeeded and nothing
// is outdated, -1 when the query failed (fewer than three fields).
int query_update_manifest();

// The outdated manifest entries, each as it stands followed by "#"; sets
// `update_manifest` and `outdated_count`. Entries whose path would leave the
// program directory ("..", an absolute path, a drive prefix) are refused.
std::string list_outdated_files(std::string_view hex_manifest);

// True when `signature_hex` is a valid signature of `message` under the
// public key given as hex (see above).
bool verify_update_signature(std::string_view message, std::string_view signature_hex,
                             std::string_view public_key_hex);

// Fetches the update notes (the server data's "upurl", else base URL +
// "updata.txt") and shows them as rich text in the registered view.
void show_update_notes();

// The main window binds its rich-text box "超级编辑框1" here; an empty
// function unbinds.
using UpdateNotesView = std::function<void(const std::string& rtf)>;
void set_update_notes_view(UpdateNotesView view);

} // namespace core
