#pragma once
// The five window definitions, compiled into the program from core/forms.

#include <string_view>
#include <vector>

namespace core {

struct EmbeddedFormFile {
    std::string_view name;      // file name, e.g. "login_window.json"
    std::string_view json_utf8; // its bytes
};

// Every form file in file-name order (a window split over several files is
// merged in that order).
const std::vector<EmbeddedFormFile>& embedded_form_files();

// Hands every embedded form file to the toolkit, once per run; later calls
// do nothing. False when a file is broken (each fault goes to stderr).
bool register_window_forms();

} // namespace core
