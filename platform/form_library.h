#pragma once
// The window definitions the program knows, merged from their form files.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FormSpec;

// Parses one form file and merges it into its window's definition. On
// failure nothing is merged and `error` (UTF-8) names the file and the fault.
bool add_form_file(std::string_view file_name, std::string_view json_utf8, std::string* error = nullptr);

// The complete, checked definition, or nullptr (with a line on stderr) when
// no file gives it or it does not check.
const FormSpec* find_form(std::string_view window_name);

std::vector<std::string> form_names();

// Forgets every definition (tests only).
void clear_forms();

} // namespace platform
