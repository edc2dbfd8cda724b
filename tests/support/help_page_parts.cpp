#include "tests/support/help_page_parts.h"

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

std::string ordinary_page(bool with_picture) {
    const std::string body =
        "<h1>帮助</h1><p>第一段 <b>粗</b> <i>斜</i> <a href=\"page2.html\">下一页</a> <a "
        "name=\"top\">锚</a></p>"
        "<table border=\"1\" cellpadding=\"2\"><tr><th>名</th><th colspan=\"2\">值</th></tr>"
        "<tr><td>甲</td><td "
        "rowspan=\"2\">乙</td><td><table><tr><td>内一</td><td><table><tr><td>内二</td></tr>"
        "</table></td></tr></table></td></tr><tr><td>丙</td><td>丁</td></tr></table>"
        "<ul><li>一</li><li>二 &amp; 三 &lt;四&gt;</li></ul><pre>  对齐\n    的字</pre>"
        "<p class=\"note\">注意</p><p style=\"color: #ff0000\">红字</p><font color=\"blue\">蓝字</font>";
    const std::string head = "<html><head><title>手册</title><style>h1 { color: #0000ff }</style>"
                             "<link rel=\"stylesheet\" type=\"text/css\" href=\"site.css\"></head><body>";
    return head + body + (with_picture ? "<img src=\"logo.png\">" : "") + "</body></html>";
}

std::string ordinary_logo() {
    QImage logo(64, 48, QImage::Format_ARGB32);
    logo.fill(qRgb(10, 120, 200));
    return png_of(logo);
}

} // namespace test_support
