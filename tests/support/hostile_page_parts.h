#pragma once
// Pieces of the pages the help page's tests show: markup that names a local
// file every way a page can, and a picture written as PNG bytes.

#include <QImage>
#include <string>
#include <vector>

namespace test_support {

// Page bodies that each name the file at `path` (a picture, a sheet, an
// import, a background, through a <base>, a relative climb...), and a body
// text after it.
std::vector<std::string> bodies_naming_local_file(const std::string& path);

std::string png_of(const QImage& image);

} // namespace test_support
