// "整理" of a full bag: 84 mixed records (items and equipment of many
// numbers and bonuses) put back in their unsorted order before each run,
// then BagPanel::sort on the main window's bag grid with the demo packages
// and core data; and the ordering pass alone over the same keys. Run from
// the build's bin/ after building demo_data.
#include "bench/bench_main.h"
#include "core/game_entry.h"
#include "core/json_codec.h"
#include "core/services/items.h"
#include "items/bag_panel.h"
#include "items/item_order.h"
#include "platform/files.h"
#include "platform/window.h"

#include <array>
#include <benchmark/benchmark.h>
#include <string>

namespace {

// A full bag in an order the sort changes a lot: equipment and items mixed,
// item numbers falling, bonuses rising.
core::JsonValue full_bag() {
    std::string text = "[";
    for (int n = 1; n <= items::BagPanel::kCells; ++n) {
        const int itemid = 58 - (n * 11) % 57;
        text += (n > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(9000 + n) +
                ",\"itemid\":" + std::to_string(itemid) + ",\"num\":" + std::to_string(1 + n % 9) +
                ",\"seat\":101,\"x1\":" + std::to_string(n % 7) + ",\"x6\":" + std::to_string(n % 5) + "}";
    }
    bool ok = false;
    std::string error;
    return core::JsonCodec().parse(text + "]", ok, error);
}

bool ready(benchmark::State& state) {
    if (!platform::file_exists(platform::program_file("/data/item.dll"))) {
        state.SkipWithError("demo data missing: build the demo_data target and run from bin/");
        return false;
    }
    return true;
}

void BM_BagSortFullBag(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const core::JsonValue section = full_bag();
    for (auto _ : state) {
        state.PauseTiming();
        items::bag_panel().clear();
        core::item_services().apply_item_section(section);
        state.ResumeTiming();
        items::bag_panel().sort();
    }
    state.SetItemsProcessed(state.iterations() * items::BagPanel::kCells);
}
BENCHMARK(BM_BagSortFullBag)->Unit(benchmark::kMicrosecond);

// The 84 x 83 / 2 comparisons and exchanges alone, without reading the
// cells or writing them back.
void BM_BagSortPassOnly(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    items::bag_panel().clear();
    core::item_services().apply_item_section(full_bag());
    std::array<items::OrderKeys, items::kGridCells> start;
    for (int k = 1; k <= items::kGridCells; ++k) {
        const auto& cell = items::bag_panel().cell(k);
        start[static_cast<std::size_t>(k - 1)] = items::OrderKeys::of(cell.item_template(), cell.record());
    }
    for (auto _ : state) {
        auto keys = start;
        for (std::size_t j = 0; j < keys.size(); ++j) {
            for (std::size_t l = j + 1; l < keys.size(); ++l) {
                if (items::exchanges(keys[j], keys[l], [] { return false; })) {
                    std::swap(keys[j], keys[l]);
                }
            }
        }
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_BagSortPassOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run_over_main_window(argc, argv, [] { core::run_entry_step(core::PanelSetup::bag); });
}
