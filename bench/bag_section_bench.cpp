// An "item" section that fills all 84 bag cells of an empty bag, and one
// that then updates every one of them (a new count for each), placed by the
// real section owner onto the main window's bag grid with the demo packages
// and core data. Run from the build's bin/ after building demo_data.
#include "bench/bench_main.h"
#include "core/game_entry.h"
#include "core/json_codec.h"
#include "core/services/items.h"
#include "items/bag_panel.h"
#include "platform/files.h"
#include "platform/window.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// 84 bag records: stacks, equipment with bonuses, gems, locked pieces.
core::JsonValue bag_section(int count_offset) {
    std::string text = "[";
    for (int n = 1; n <= items::BagPanel::kCells; ++n) {
        const int itemid = 1 + (n * 7) % 50;
        text += (n > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(9000 + n) +
                ",\"itemid\":" + std::to_string(itemid) +
                ",\"num\":" + std::to_string(1 + (n + count_offset) % 30) +
                ",\"seat\":101,\"x1\":" + std::to_string(n % 4) + ",\"x2\":" + std::to_string(n % 3) +
                ",\"suo\":" + std::to_string(n % 5 == 0 ? 1 : 0) + ",\"binding\":" + std::to_string(n % 2) +
                "}";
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

void BM_BagSectionFillsEmptyBag(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const core::JsonValue section = bag_section(0);
    for (auto _ : state) {
        state.PauseTiming();
        items::bag_panel().clear();
        state.ResumeTiming();
        core::item_services().apply_item_section(section);
    }
    state.SetItemsProcessed(state.iterations() * items::BagPanel::kCells);
}
BENCHMARK(BM_BagSectionFillsEmptyBag)->Unit(benchmark::kMicrosecond);

void BM_BagSectionUpdatesFullBag(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const core::JsonValue first = bag_section(0);
    const core::JsonValue second = bag_section(1);
    items::bag_panel().clear();
    core::item_services().apply_item_section(first);
    bool flip = false;
    for (auto _ : state) {
        core::item_services().apply_item_section(flip ? first : second);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * items::BagPanel::kCells);
}
BENCHMARK(BM_BagSectionUpdatesFullBag)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run_over_main_window(argc, argv, [] { core::run_entry_step(core::PanelSetup::bag); });
}
