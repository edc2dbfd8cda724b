// What a picture of the help page costs to decode within its bound: time,
// and how much more the process held at its peak while decoding. The bound
// is the one the help page gives a box of 800x600 (four boxes' pixels).
// Target: about a second at most for any picture, refused or decoded;
// held at the peak about the bound's output and the decoding budget at
// most (16 bytes a pixel of the bound), never the picture's whole size.
//
// The pictures are flat quadrants written by the tests' fixture writers:
// the 5700x5700 progressive JPEG takes about 380 KB, as the one that cost
// 3-7 s and 200 MB before the decoding budget.
#include "platform/picture_decoder.h"
#include "tests/support/picture_fixtures.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>

namespace {

using test_support::JpegKind;
using test_support::PngKind;

constexpr std::uint64_t kHelpPageBound = 4ull * 800 * 600;

const test_support::Quadrants kColours{qRgb(220, 30, 40), qRgb(30, 200, 60), qRgb(40, 50, 210),
                                       qRgb(230, 220, 40)};

struct Case {
    const char* name;
    std::string (*make)();
    std::uint64_t bound;
};

const Case kCases[] = {
    {"progressive JPEG 5700x5700",
     [] { return test_support::jpeg_picture(5700, 5700, JpegKind::rgb, true, kColours); }, kHelpPageBound},
    {"progressive JPEG 5700x5700, bound 4 x 1920x1080",
     [] { return test_support::jpeg_picture(5700, 5700, JpegKind::rgb, true, kColours); },
     4ull * 1920 * 1080},
    {"progressive JPEG 2800x2100",
     [] { return test_support::jpeg_picture(2800, 2100, JpegKind::rgb, true, kColours); }, kHelpPageBound},
    {"JPEG 5700x5700", [] { return test_support::jpeg_picture(5700, 5700, JpegKind::rgb, false, kColours); },
     kHelpPageBound},
    {"interlaced PNG 5700x5700",
     [] { return test_support::png_picture(5700, 5700, PngKind::rgba8, true, kColours); }, kHelpPageBound},
    {"PNG 5700x5700", [] { return test_support::png_picture(5700, 5700, PngKind::rgba8, false, kColours); },
     kHelpPageBound},
    {"Adobe CMYK JPEG 2000x1500",
     [] { return test_support::jpeg_picture(2000, 1500, JpegKind::cmyk_adobe, false, kColours); },
     kHelpPageBound},
    {"Adobe CMYK JPEG 2000x1500, bound 800x600",
     [] { return test_support::jpeg_picture(2000, 1500, JpegKind::cmyk_adobe, false, kColours); }, 800 * 600},
};

const std::string& picture(const Case& c) {
    static std::map<std::string, std::string> made;
    auto it = made.find(c.name);
    if (it == made.end()) {
        it = made.emplace(c.name, c.make()).first;
    }
    return it->second;
}

long status_kb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
        }
    }
    return 0;
}

void BM_DecodeWithinTheBound(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const std::string& bytes = picture(c);
    state.SetLabel(c.name);
    long peak_kb = 0;
    std::uint64_t held = 0;
    for (auto _ : state) {
        // Free heap memory goes back first, so the peak counts what the
        // decoding takes rather than what an earlier one left.
        state.PauseTiming();
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long start_kb = status_kb("VmRSS:");
        state.ResumeTiming();
        const auto frames = platform::decode_picture(bytes, c.bound);
        state.PauseTiming();
        peak_kb = std::max(peak_kb, status_kb("VmHWM:") - start_kb);
        state.ResumeTiming();
        held = frames.empty() ? 0
                              : static_cast<std::uint64_t>(frames.front().image.width()) *
                                    static_cast<std::uint64_t>(frames.front().image.height());
        benchmark::DoNotOptimize(held);
    }
    state.counters["file_kb"] = benchmark::Counter(static_cast<double>(bytes.size()) / 1024.0);
    state.counters["bound_px"] = benchmark::Counter(static_cast<double>(c.bound));
    state.counters["held_px"] = benchmark::Counter(static_cast<double>(held));
    state.counters["peak_mb"] = benchmark::Counter(static_cast<double>(peak_kb) / 1024.0);
}
BENCHMARK(BM_DecodeWithinTheBound)
    ->DenseRange(0, static_cast<int>(std::size(kCases)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
