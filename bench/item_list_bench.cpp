// An "item&loaditem" answer of a million records, read and applied as
// entering the game applies it: parsed by the request's answer road, then
// its item section placed by the real section owner onto the main window's
// grids, with the demo packages and core data. The grids have a few hundred
// seats between them, so nearly all records find none. Run from the build's
// bin/ after building demo_data.
#include "bench/bench_main.h"
#include "core/game_entry.h"
#include "core/game_request.h"
#include "core/json_value.h"
#include "core/services/items.h"
#include "platform/files.h"
#include "platform/window.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int kRecords = 1000000;

// The seats of the records, taken in turn.
enum class Seats {
    bag,          // 101: the bag's 84 cells
    worn,         // 1-13: the doll's slots
    everywhere,   // every owner in turn: doll, bag, warehouse pages, gem seats, books
    one_bag_item, // 101 with the same id each time: one cell, a million updates
};

std::string seat_of(Seats seats, int n) {
    switch (seats) {
    case Seats::bag:
    case Seats::one_bag_item:
        return "101";
    case Seats::worn:
        return std::to_string(1 + n % 13);
    case Seats::everywhere: {
        static const char* const seat_codes[] = {"1",   "5",   "101", "201", "203",
                                                 "205", "301", "320", "401", "103"};
        return seat_codes[n % 10];
    }
    }
    return "0";
}

std::string answer_text(Seats seats) {
    std::string text = R"({"b":1,"t":"","item":[)";
    text.reserve(static_cast<std::size_t>(kRecords) * 80);
    for (int n = 1; n <= kRecords; ++n) {
        const int id = seats == Seats::one_bag_item ? 7000 : 100000 + n;
        text += (n > 1 ? ",{\"id\":" : "{\"id\":") + std::to_string(id) +
                ",\"itemid\":" + std::to_string(1 + (n * 7) % 50) + ",\"num\":" + std::to_string(1 + n % 30) +
                ",\"seat\":" + seat_of(seats, n) + ",\"x1\":" + std::to_string(n % 4) + "}";
    }
    return text + "]}";
}

// Each kind of list, twice: a run takes seconds, and before the seat bound
// it took minutes.
void seat_cases(benchmark::internal::Benchmark* cases) {
    cases->ArgName("seats")->Unit(benchmark::kMillisecond)->Iterations(2);
    for (const Seats seats : {Seats::bag, Seats::worn, Seats::everywhere, Seats::one_bag_item}) {
        cases->Arg(static_cast<int>(seats));
    }
}

bool ready(benchmark::State& state) {
    if (!platform::file_exists(platform::program_file("/data/item.dll"))) {
        state.SkipWithError("demo data missing: build the demo_data target and run from bin/");
        return false;
    }
    return true;
}

void empty_grids() {
    auto& items = core::item_services();
    items.bag_panel.clear();
    items.equipment_doll.clear();
    items.warehouse_panel.clear_all();
    items.gem_seat_panel.clear(0);
}

// Parse and apply, as `load_item_list` does with the answer it receives.
void BM_ItemListOfAMillionRecords(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const std::string text = answer_text(static_cast<Seats>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        empty_grids();
        state.ResumeTiming();
        const core::JsonValue answer = core::process_game_answer(text);
        core::apply_answer_sections(answer);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ItemListOfAMillionRecords)->Apply(seat_cases);

// The placing alone, on an answer already parsed.
void BM_ItemSectionOfAMillionRecords(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const core::JsonValue answer = core::process_game_answer(answer_text(static_cast<Seats>(state.range(0))));
    const core::JsonValue section = answer.member("item");
    for (auto _ : state) {
        state.PauseTiming();
        empty_grids();
        state.ResumeTiming();
        core::item_services().apply_item_section(section);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ItemSectionOfAMillionRecords)->Apply(seat_cases);

} // namespace

int main(int argc, char** argv) {
    const auto setup = [] {
        for (const auto step :
             {core::PanelSetup::equipment_doll, core::PanelSetup::bag, core::PanelSetup::warehouse,
              core::PanelSetup::gem_seats, core::PanelSetup::weapon_collection}) {
            core::run_entry_step(step);
        }
        core::run_entry_step(core::LateSetup::heavenly_books);
    };
    return bench::run_over_main_window(argc, argv, setup);
}
