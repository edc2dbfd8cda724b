// Builds one resource package from a folder:
//   pack_resources [--password TEXT] FOLDER OUTPUT
// Every file of FOLDER (except "offsets.txt") becomes one entry, in byte
// order of the file names, so "0001.png", "0002.png", ... are entries 1, 2,
// ... An optional "offsets.txt" holds "file-name x y" lines with the drawing
// offsets of animation frames. Without --password the package gets the
// client's default package password; a client whose "pz.ini" sets another
// "packkey" needs its packages built with that one.
#include "core/pack_file.h"
#include "core/resource_pack.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::string password = core::kDefaultPackagePassword;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--password" && i + 1 < argc) {
            password = platform::utf8_to_gbk(argv[++i]);
        } else {
            paths.emplace_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: %s [--password TEXT] FOLDER OUTPUT\n", argv[0]);
        return 2;
    }
    std::string error;
    const auto entries = core::read_pack_folder(paths[0], &error);
    if (!entries) {
        std::fprintf(stderr, "pack_resources: %s\n", error.c_str());
        return 1;
    }
    if (!platform::write_whole_file(paths[1], core::make_pack_file(core::kPackHeader, *entries, password))) {
        std::fprintf(stderr, "pack_resources: cannot write %s\n", paths[1].c_str());
        return 1;
    }
    std::printf("%s: %zu entries\n", paths[1].c_str(), entries->size());
    return 0;
}
