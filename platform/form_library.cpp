/*
 * Keeps one merged definition per window name in a process-wide map and hands it out once it has
 * been checked. An added file is parsed, then merged into the entry that its window name selects.
 * Checking waits for a lookup, because a window split over several files is incomplete until its
 * last part is in.
 */
#include "platform/form_library.h"

#include "platform/form.h"

#include <cstdio>
#include <map>

namespace platform {
namespace {

struct Entry {
    FormSpec form;
    bool checked = false;
    bool valid = false;
};

std::map<std::string, Entry, std::less<>>& library() {
    static std::map<std::string, Entry, std::less<>> forms;
    return forms;
}

} // namespace

bool add_form_file(std::string_view file_name, std::string_view json_utf8, std::string* error) {
    auto report = [&](const std::string& text) {
        if (error) {
            *error = std::string(file_name) + ": " + text;
        }
        return false;
    };
    FormFileResult parsed = parse_form_file(json_utf8);
    if (!parsed.ok) {
        return report(parsed.error);
    }
    auto& entry = library()[parsed.window_name];
    // The merge works on a copy, so a part that is refused leaves the stored definition and its
    // check result as they were.
    FormSpec merged = entry.form;
    std::string merge_error;
    if (!merge_form_part(merged, std::move(parsed.part), merge_error)) {
        return report(merge_error);
    }
    entry.form = std::move(merged);
    entry.checked = false;
    return true;
}

const FormSpec* find_form(std::string_view window_name) {
    const auto it = library().find(window_name);
    if (it == library().end()) {
        std::fprintf(stderr, "window definition %.*s: unknown\n", static_cast<int>(window_name.size()),
                     window_name.data());
        return nullptr;
    }
    Entry& entry = it->second;
    // The result is kept until another part is merged in, so a faulty definition is logged once,
    // not at every lookup.
    if (!entry.checked) {
        std::string error;
        entry.valid = validate_form(entry.form, error);
        entry.checked = true;
        if (!entry.valid) {
            std::fprintf(stderr, "window definition %s: %s\n", it->first.c_str(), error.c_str());
        }
    }
    return entry.valid ? &entry.form : nullptr;
}

std::vector<std::string> form_names() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : library()) {
        names.push_back(name);
    }
    return names;
}

void clear_forms() {
    library().clear();
}

} // namespace platform
