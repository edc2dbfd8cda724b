#pragma once
// Pieces of the pages the help page's tests show: markup that names a local
// file every way a page can, an ordinary page, and a picture written as PNG
// bytes.

#include <QImage>
#include <string>
#include <vector>

namespace test_support {

// Page bodies that each name the file at `path` (a picture, a sheet, an
// import, a background, through a <base>, a relative climb...), and a body
// text after it.
std::vector<std::string> bodies_naming_local_file(const std::string& path);

std::string png_of(const QImage& image);

// An ordinary page (UTF-8 or GBK as the literals are): tables a few levels
// deep, a list, a style block and the sheet "site.css", a link to
// "page2.html", an anchor and, when asked, the picture "logo.png" (64x48,
// one colour) at its end.
std::string ordinary_page(bool with_picture = true);
std::string ordinary_logo();
inline constexpr const char* kOrdinarySheet = ".note { color: #00ff00 }";

} // namespace test_support
