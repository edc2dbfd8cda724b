// The help page's cost for an ordinary page: the page written by the page
// rewriter and laid out by the toolkit at the help box's width, as the box
// does before it first draws. Three kinds of documentation page: a long
// page of headings, paragraphs, links and lists; a page laid out with
// tables nested six deep (a border table around a light one); and a page
// styled by its own sheet.
#include "bench/bench_main.h"
#include "page/safe_page.h"

#include <QTextDocument>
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

void lay_out(benchmark::State& state, const std::string& page) {
    for (auto _ : state) {
        QTextDocument document;
        document.setTextWidth(746);
        const page::SafePage written = page::safe_page(page, "http://game.example/help/page.html");
        document.setHtml(QString::fromUtf8(written.html.data(), static_cast<qsizetype>(written.html.size())));
        benchmark::DoNotOptimize(document.size());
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

} // namespace

BENCHMARK(BM_HelpPageLong)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HelpPageTables)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HelpPageStyled)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    bench::start_toolkit(argc, argv);
    bench::run_benchmarks(argc, argv);
    return 0;
}
