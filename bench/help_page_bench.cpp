// The help page's cost for an ordinary page: the page written by the page
// rewriter and laid out by the toolkit at the help box's width, as the box
// does before it first draws. Three kinds of documentation page: a long
// page of headings, paragraphs, links and lists; a page laid out with
// tables nested six deep (a border table around a light one); and a page
// styled by its own sheet. Beside them, hostile pages whose shapes the
// writer once priced far below what the toolkit spends on them (each took
// from 4 s to past 140 s to lay out); each must now take well under a
// second.
#include "bench/bench_main.h"
#include "page/safe_page.h"

#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string long_page() {
    std::string page = "<html><body>";
    for (int i = 0; i < 2500; ++i) {
        const std::string n = std::to_string(i);
        page += "<h3>Section " + n + "</h3><p>Some text of section " + n +
                " with <b>bold</b> words and a <a href=\"p" + n +
                ".html\">link</a>.</p><ul><li>an item</li><li>another item</li></ul>";
    }
    return page + "</body></html>";
}

std::string table_page() {
    std::string page = "<html><body>";
    for (int i = 0; i < 5; ++i) {
        page += "<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"0\" "
                "bgcolor=\"#000000\"><tr><td>";
    }
    page += "<table width=\"100%\" bgcolor=\"#FFFFEE\" cellpadding=\"4\"><tr><td>";
    for (int i = 0; i < 200; ++i) {
        page += "<p>Paragraph " + std::to_string(i) + " of the manual, with <i>some</i> words in it.</p>";
    }
    page += "</td></tr></table>";
    for (int i = 0; i < 5; ++i) {
        page += "</td></tr></table>";
    }
    return page + "</body></html>";
}

std::string styled_page() {
    std::string page = "<html><head><style>";
    for (int i = 0; i < 100; ++i) {
        page += ".c" + std::to_string(i) + " { color: #20" + std::to_string(10 + i % 80) +
                "40; margin-top: 4px }\n";
    }
    page += "h2 { color: navy } p { margin-bottom: 6px } a:link { color: #0000cc }</style></head><body>";
    for (int i = 0; i < 1000; ++i) {
        page += "<h2>Title " + std::to_string(i) + "</h2><p class=\"c" + std::to_string(i % 100) +
                "\">Styled text <a href=\"x.html\">here</a></p>";
    }
    return page + "</body></html>";
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

const std::string kIdeographs = repeated("\xe5\xad\x97", 90'000);
const std::string kLargeDoubleLines = "<p style=\"font-size: 48px; line-height: 200%\">";

// The hostile pages, by shape; pictures are a picture 1x2048 whose size is
// known, as from the box's second round on.
std::string hostile_page(int shape) {
    std::string body;
    switch (shape) {
    case 0: // pictures at their own size
        body = repeated("<p><img src=\"tall.png\"></p>", 5000);
        break;
    case 1: // ideographs in a cell one pixel wide
        body = "<table width=\"1\"><tr><td>" + kLargeDoubleLines + kIdeographs + "</p></td></tr></table>";
        break;
    case 2: // ideographs in lines two of them wide
        body = "<table width=\"95\" cellpadding=\"0\"><tr><td>" + kLargeDoubleLines + kIdeographs +
               "</p></td></tr></table>";
        break;
    case 3: // ideographs in 30 nested lists
        body = repeated("<ul><li>", 30) + kLargeDoubleLines + kIdeographs + "</p>";
        break;
    case 4: // ideographs inside 10 divisions at the side clamp
        body = repeated("<div style=\"margin: 0 5000px; padding: 0 5000px\">", 10) + kLargeDoubleLines +
               kIdeographs + "</p>";
        break;
    case 5: // an unbreakable word in a narrow cell
        body = "<table><tr><td width=\"1\">" + std::string(50'000, 'a') + "</td></tr></table>";
        break;
    case 6: // rules walking the ancestors of 240 nested divisions
        body = "<style>" + repeated("q p p p p p p * { color: red }\n", 150) + "</style>" +
               repeated("<div>x", 240);
        break;
    case 7: // a run kept on one line
        body = "<nobr><font size=\"7\">" + std::string(295'000, 'a') + " " + std::string(295'000, 'b') +
               "</font></nobr>";
        break;
    case 8: // one word
        body = "<p>" + std::string(590'000, 'a') + "</p>";
        break;
    case 9: // a sheet of 9 MB of rules that apply
        body = "<style>" + repeated("p { color: #123456; margin-top: 1px }\n", 240'000) + "</style><p>x</p>";
        break;
    case 10: // a sheet of 9 MB of rules that apply to nothing, before the body
        body =
            "<style>" + repeated("em.c { color: #123456; margin-top: 1px }\n", 220'000) + "</style><p>x</p>";
        break;
    case 11: // 4,000 list items, each beside a floating picture of its own height
        body = "<ul>";
        for (int i = 0; i < 4000; ++i) {
            body += "<li><img src=\"tall.png\" align=\"left\" width=\"40\" height=\"" +
                    std::to_string(12 + 12 * (i % 8)) + "\">item " + std::to_string(i) + "</li>";
        }
        body += "</ul>";
        break;
    default: // 20,000 paragraphs after 1,500 floating pictures
        body = repeated("<p><img src=\"tall.png\" align=\"left\" width=\"16\" height=\"16\">x</p>", 1500) +
               repeated("<p>a line of text</p>", 20'000);
        break;
    }
    return "<html><body>" + body + "</body></html>";
}

void lay_out(benchmark::State& state, const std::string& page, const page::PageResources& resources = {}) {
    static const QImage tall = [] {
        QImage image(1, 2048, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }();
    for (auto _ : state) {
        QTextDocument document;
        document.setTextWidth(746);
        const page::SafePage written =
            page::safe_page(page, "http://game.example/help/page.html", {}, resources);
        for (std::size_t i = 0; i < written.pictures.size(); ++i) {
            document.addResource(QTextDocument::ImageResource,
                                 QUrl(QString::fromStdString(page::picture_name(i))), tall);
        }
        document.setHtml(QString::fromUtf8(written.html.data(), static_cast<qsizetype>(written.html.size())));
        benchmark::DoNotOptimize(document.size());
        state.counters["cost"] = written.cost;
        state.counters["height"] = document.size().height();
    }
}

void BM_HelpPageLong(benchmark::State& state) {
    lay_out(state, long_page());
}
void BM_HelpPageTables(benchmark::State& state) {
    lay_out(state, table_page());
}
void BM_HelpPageStyled(benchmark::State& state) {
    lay_out(state, styled_page());
}
void BM_HelpPageHostile(benchmark::State& state) {
    page::PageResources resources;
    resources.picture_sizes.push_back({1, 2048});
    lay_out(state, hostile_page(static_cast<int>(state.range(0))), resources);
}

} // namespace

BENCHMARK(BM_HelpPageLong)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HelpPageTables)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HelpPageStyled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HelpPageHostile)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    bench::start_toolkit(argc, argv);
    bench::run_benchmarks(argc, argv);
    return 0;
}
