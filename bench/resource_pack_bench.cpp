// Entering the game opens and indexes the ten packages and loads the core
// data. Measured on the generated demo data beside the program, next to
// the time of only reading the same files' bytes.
#include "core/core_data.h"
#include "core/resource_pack.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kFiles[] = {"item",  "map", "show", "boss", "skill", "ui",
                              "sound", "car", "city", "tupu", "data"};

bool demo_data_present() {
    for (const char* name : kFiles) {
        if (!platform::file_exists(platform::program_file(std::string("/data/") + name + ".dll"))) {
            return false;
        }
    }
    return true;
}

void BM_ReadFileBytes(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const char* name : kFiles) {
            const auto data =
                platform::read_whole_file(platform::program_file(std::string("/data/") + name + ".dll"));
            bytes += static_cast<std::int64_t>(data->size());
            benchmark::DoNotOptimize(data->data());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

// What entering the game does, plus one fetch of every entry.
void BM_OpenPackagesReadEveryEntryLoadCoreData(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        core::clear_resource_packages();
        core::register_resource_packages();
        for (int package = 1; package <= 10; ++package) {
            const auto count =
                core::resource_package_table()[static_cast<std::size_t>(package) - 1].index.size();
            for (std::size_t j = 1; j <= count; ++j) {
                bytes += static_cast<std::int64_t>(
                    core::load_pack_resource(static_cast<std::int64_t>(j), package).size());
                ++entries;
            }
        }
        core::load_core_data();
        benchmark::DoNotOptimize(core::core_data_tables().item_table.count());
    }
    core::clear_resource_packages();
    state.counters["entries"] =
        benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OpenPackagesReadEveryEntryLoadCoreData)->Unit(benchmark::kMillisecond);

// Opening and indexing alone: the part the progress bar waits for.
void BM_OpenPackages(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    for (auto _ : state) {
        core::clear_resource_packages();
        core::register_resource_packages();
        benchmark::DoNotOptimize(core::resource_package_table().data());
    }
    core::clear_resource_packages();
}
BENCHMARK(BM_OpenPackages)->Unit(benchmark::kMillisecond);

// One fetch of an animation frame, as the figures do on every tick.
void BM_LoadPackImage(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    core::clear_resource_packages();
    core::register_resource_packages();
    std::int64_t entry = 0;
    for (auto _ : state) {
        entry = entry % 160 + 1;
        benchmark::DoNotOptimize(core::load_pack_image(entry, 4).bytes.size());
    }
    core::clear_resource_packages();
}
BENCHMARK(BM_LoadPackImage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
