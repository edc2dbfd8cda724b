#pragma once
// The five window definitions, compiled into the program from core/forms.

#include <string_view>
#include <vector>

namespace core {

struct EmbeddedFormFile {
    std::string_view name;      // file name, e.g. "login_window.json"
    std::string_view json_utf8; // its bytes
    std::string_view window;    // its "window" key, e.g. "LoginWindow"
};

// Every form file in file-name order (a window split over several files is
// merged in that order).
const std::vector<EmbeddedFormFile>& embedded_form_files();

// Hands every embedded form file to the toolkit, once per run; later calls
// do nothing. False when a file is broken (each fault goes to stderr).
bool register_window_forms();

// Hands over only the files of one window (those not handed over yet): the
// login window opens with its own definition, and the others, which take
// most of the parsing, wait for the first window that needs them. False
// when one of them is broken.
bool register_window_forms_of(std::string_view window);

} // namespace core
