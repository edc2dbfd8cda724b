#include "core/window_forms.h"

#include "platform/form_library.h"

#include <cstdio>
#include <string>

namespace core {

bool register_window_forms() {
    static const bool all_good = [] {
        bool good = true;
        for (const auto& file : embedded_form_files()) {
            std::string error;
            if (!platform::add_form_file(file.name, file.json_utf8, &error)) {
                std::fprintf(stderr, "window definitions: %s\n", error.c_str());
                good = false;
            }
        }
        return good;
    }();
    return all_good;
}

} // namespace core
