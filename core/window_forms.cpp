#include "core/window_forms.h"

#include "platform/form_library.h"

#include <cstdio>
#include <string>
#include <vector>

namespace core {

namespace {

enum class FileState { waiting, good, broken };

std::vector<FileState>& file_states() {
    static std::vector<FileState> states(embedded_form_files().size(), FileState::waiting);
    return states;
}

// Hands over the waiting files that `wanted` selects, in file order (a
// window's files merge in that order); false when one of all the files
// handed over so far is broken.
template <typename Wanted> bool register_files(const Wanted& wanted) {
    const auto& files = embedded_form_files();
    auto& states = file_states();
    bool good = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (states[i] == FileState::waiting && wanted(files[i])) {
            std::string error;
            states[i] = platform::add_form_file(files[i].name, files[i].json_utf8, &error)
                            ? FileState::good
                            : FileState::broken;
            if (states[i] == FileState::broken) {
                std::fprintf(stderr, "window definitions: %s\n", error.c_str());
            }
        }
        good = good && states[i] != FileState::broken;
    }
    return good;
}

} // namespace

bool register_window_forms() {
    static const bool all_good = register_files([](const EmbeddedFormFile&) { return true; });
    return all_good;
}

bool register_window_forms_of(std::string_view window) {
    return register_files([window](const EmbeddedFormFile& file) { return file.window == window; });
}

} // namespace core
