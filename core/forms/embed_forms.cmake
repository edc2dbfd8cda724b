# Writes OUTPUT, a C++ file holding every form file of FORMS_DIR as bytes
# (not as string literals: the compiler turns literals into GBK).
file(GLOB forms "${FORMS_DIR}/*.json")
list(SORT forms)
set(arrays "")
set(table "")
set(index 0)
foreach(form IN LISTS forms)
  get_filename_component(name "${form}" NAME)
  # The window the file belongs to, so that a window's files can be handed
  # over before the others (the top-level "window" key comes first).
  file(READ "${form}" content)
  string(REGEX MATCH "\"window\"[ \t\r\n]*:[ \t\r\n]*\"([A-Za-z0-9_]*)\"" window_key "${content}")
  set(window "${CMAKE_MATCH_1}")
  file(READ "${form}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char form_${index}[] = {${bytes}0};\n")
  string(APPEND table "        {\"${name}\", std::string_view(reinterpret_cast<const char*>(form_${index}), ${size}), \"${window}\"},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(text "// Generated from core/forms by embed_forms.cmake; do not edit.
#include \"core/window_forms.h\"

namespace core {
namespace {
${arrays}} // namespace

const std::vector<EmbeddedFormFile>& embedded_form_files() {
    static const std::vector<EmbeddedFormFile> files{
${table}    };
    return files;
}

} // namespace core
")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
