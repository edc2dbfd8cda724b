// The link under the pointer in the help page's box, at 1,024 links a
// screen: one move of the pointer (the index of the view asked for, the link
// under the point found, its address shown in the box's corner), and one
// making of the index when the view changed. Beside them, in the same run,
// the way the box found the link before: every link of the screens held
// against every other on every move. The target is 1 ms a move.

#include "bench/bench_main.h"
#include "platform/browser_links.h"

#include <QPoint>
#include <QSize>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::BrowserLinks;

// The box's viewport at 100 %, and the screens the program draws for it.
constexpr int kViewHeight = 534;
const QSize kView(746, kViewHeight);
constexpr int kLinksAScreen = 1024;
constexpr int kColumns = 32;

// A screen of a page of links laid in rows, 32 to a row, each named by its
// place on the page (or all one address). The screen cuts the rows it
// starts and ends in, as the program cuts a link to its screen.
std::vector<page::Link> links_of_screen(int top, bool one_address) {
    std::vector<page::Link> links;
    const int width = kView.width() / kColumns;
    const int row_height = kView.height() / (kLinksAScreen / kColumns);
    // The rows on the page that reach into the screen, from the first row
    // the screen's top cuts.
    for (int row = top / row_height; links.size() < static_cast<std::size_t>(kLinksAScreen); ++row) {
        const int y = row * row_height - top;
        const int cut_top = std::max(0, y);
        const int cut_bottom = std::min(kView.height(), y + row_height - 2);
        for (int column = 0; column < kColumns && links.size() < static_cast<std::size_t>(kLinksAScreen);
             ++column) {
            const std::string href =
                one_address ? std::string("same.html")
                            : "section/" + std::to_string(row) + "-" + std::to_string(column) + ".html";
            links.push_back({column * width, cut_top, width - 3, std::max(1, cut_bottom - cut_top), href});
        }
    }
    return links;
}

// What the box holds scrolled half a screen down the page: a stale screen
// of the view before, the view's screen as it was drawn, and the strips
// below and above it: the view reaches into two of them.
struct Place {
    int top = 0;
    bool stale = false;
};
constexpr int kTop = 10 * kViewHeight;
const Place kPlaces[] = {
    {kTop - 200, true}, {kTop, false}, {kTop + kViewHeight, false}, {kTop - kViewHeight, false}};
const QPoint kScrolled(0, kTop + kViewHeight / 2);

struct Held {
    explicit Held(bool one_address) {
        for (const Place& place : kPlaces) {
            links.push_back(links_of_screen(place.top, one_address));
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            screens.push_back({kPlaces[i].top, 0, kPlaces[i].stale, &links[i]});
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    std::vector<std::vector<page::Link>> links;
    std::vector<BrowserLinks::Screen> screens;
};

// The points of the moves: across the view, a point every few pixels.
std::vector<QPoint> moves() {
    std::vector<QPoint> points;
    for (int y = 1; y < kView.height(); y += 7) {
        for (int x = 1; x < kView.width(); x += 13) {
            points.emplace_back(x, y);
        }
    }
    return points;
}

// How the box found the links shown before, on every move.
std::vector<BrowserLinks::ShownLink> shown_before(const std::vector<BrowserLinks::Screen>& screens,
                                                  const QPoint& at, const QSize& size) {
    std::vector<BrowserLinks::ShownLink> shown;
    const QRect view(QPoint(0, 0), size);
    for (auto held = screens.rbegin(); held != screens.rend(); ++held) {
        if (held->stale) {
            continue;
        }
        for (const page::Link& link : *held->links) {
            const QRect rect(link.x + held->left - at.x(), link.y + held->top - at.y(), link.width,
                             link.height);
            if (!rect.intersects(view)) {
                continue;
            }
            const auto same = [&link](const BrowserLinks::ShownLink& other) {
                return other.link->href == link.href;
            };
            const bool known =
                std::any_of(shown.begin(), shown.end(), [&](const BrowserLinks::ShownLink& other) {
                    return same(other) && other.rect.contains(rect);
                });
            if (!known) {
                std::erase_if(shown, [&](const BrowserLinks::ShownLink& other) {
                    return same(other) && rect.contains(other.rect);
                });
                shown.push_back({rect, &link});
            }
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const BrowserLinks::ShownLink& a, const BrowserLinks::ShownLink& b) {
                  return std::pair(a.rect.top(), a.rect.left()) < std::pair(b.rect.top(), b.rect.left());
              });
    return shown;
}

// One move as the box makes it now: the view unchanged since the last
// move, so its index is kept; the link's address shown in the corner.
void BM_MoveOverLinks(benchmark::State& state) {
    const Held held(false);
    QWidget viewport;
    viewport.resize(kView);
    BrowserLinks links(&viewport);
    const QUrl base(QStringLiteral("http://127.0.0.1:18080/help/index.html"));
    const BrowserLinks::View view{1, kScrolled, kView};
    const auto screens = [&held] { return held.screens; };
    const std::vector<QPoint> points = moves();
    std::size_t next = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const page::Link* link = links.index(view, screens).at(points[next]);
        links.show_link_address(link, base);
        found += link != nullptr ? 1 : 0;
        next = (next + 1) % points.size();
    }
    state.counters["links_shown"] = static_cast<double>(links.index(view, screens).shown().size());
    state.counters["on_a_link"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// The same moves the way the box made them before.
void BM_MoveOverLinksBefore(benchmark::State& state) {
    const Held held(false);
    QWidget viewport;
    viewport.resize(kView);
    BrowserLinks links(&viewport);
    const QUrl base(QStringLiteral("http://127.0.0.1:18080/help/index.html"));
    const std::vector<QPoint> points = moves();
    std::size_t next = 0;
    for (auto _ : state) {
        const page::Link* link = nullptr;
        for (const BrowserLinks::ShownLink& shown : shown_before(held.screens, kScrolled, kView)) {
            if (shown.rect.contains(points[next])) {
                link = shown.link;
                break;
            }
        }
        links.show_link_address(link, base);
        next = (next + 1) % points.size();
    }
}

// One making of the index, as after a scroll or a screen that came: the
// links of a page each with an address of its own, or all with one (every
// link then meets every other of its address).
void BM_IndexBuild(benchmark::State& state) {
    const Held held(state.range(0) != 0);
    std::size_t shown = 0;
    for (auto _ : state) {
        const BrowserLinks::Index index(held.screens, kScrolled, kView);
        shown = index.shown().size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["links_shown"] = static_cast<double>(shown);
    state.SetLabel(state.range(0) != 0 ? "one address" : "an address a link");
}

} // namespace

int main(int argc, char** argv) {
    bench::start_toolkit(argc, argv);
    benchmark::RegisterBenchmark("BM_MoveOverLinks", BM_MoveOverLinks)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_MoveOverLinksBefore", BM_MoveOverLinksBefore)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_IndexBuild", BM_IndexBuild)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);
    bench::run_benchmarks(argc, argv);
    return 0;
}
