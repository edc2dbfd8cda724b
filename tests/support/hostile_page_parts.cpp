#include "tests/support/hostile_page_parts.h"

#include <QBuffer>
#include <QByteArray>

namespace test_support {
namespace {

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
        text.replace(at, mark.size(), by);
    }
    return text;
}

} // namespace

std::vector<std::string> bodies_naming_local_file(const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    // Each names the file; {up} climbs from the page's folder.
    const char* pages[] = {
        R"x(<img src="{path}">)x",
        R"x(<img src="file://{path}">)x",
        R"x(<img source="file://{path}">)x",
        R"x(<img src="{up}{path}">)x",
        R"x(<base href="file://{dir}"><img src="picture.png">)x",
        R"x(<link rel="stylesheet" type="text/css" href="file://{path}">)x",
        R"x(<link rel="stylesheet" type="text/css" href="{path}">)x",
        R"x(<style>@import url("file://{path}");</style>)x",
        R"x(<style>@import "{path}";</style>)x",
        R"x(<table background="file://{path}"><tr><td>格</td></tr></table>)x",
        R"x(<table><tr background="{path}"><td background="file://{path}">格</td></tr></table>)x",
        R"x(<body background="file://{path}"><p>段</p></body>)x",
        R"x(<p style="background-image: url(file://{path})">段</p>)x",
        R"x(<style>p { background-image: url('{path}') }</style><p>段</p>)x",
        R"x(<style>p { background-image: url('data:image/png;base64,iVBORw0KGgo=') }</style><p>段</p>)x",
        R"x(<img src="data:image/png;base64,iVBORw0KGgo=">)x",
    };
    std::vector<std::string> bodies;
    for (const char* each : pages) {
        bodies.push_back(
            replaced(replaced(replaced(each, "{path}", path), "{dir}", dir), "{up}", "../../../../../.."));
    }
    return bodies;
}

std::string png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace test_support
