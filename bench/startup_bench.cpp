// Start-up: from starting the process to the login window painted, next to
// a bare Qt Widgets window built with the same flags (bare_window), in the
// same iterations. Both run under the probe library startup_probe (through
// LD_PRELOAD), which reports the first paint and ends the process. The
// client is given a server address, as the launcher starts it, so no
// update check runs. The platform plugin is QT_QPA_PLATFORM when set, else
// offscreen.
#include "bench/child_report.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

void BM_StartupToLoginPaintedRatio(benchmark::State& state) {
    const std::string client = platform::program_file("/quarvel").string();
    const std::string bare = platform::program_file("/bare_window").string();
    if (!platform::file_exists(client) || !platform::file_exists(bare) ||
        !platform::file_exists(platform::program_file("/startup_probe.so"))) {
        state.SkipWithError("build the quarvel, bare_window and startup_probe targets");
        return;
    }
    const auto env = bench::probe_environment();
    // A port nothing answers on: nothing is asked of the server before a login.
    const std::vector<std::string> client_args = {client, "http://127.0.0.1:9/"};
    const std::vector<std::string> bare_args = {bare};
    double client_seconds = 0;
    double bare_seconds = 0;
    double client_cpu = 0;
    double bare_cpu = 0;
    for (auto _ : state) {
        const auto client_time = bench::run_until_report(client_args, env);
        if (!client_time || client_time->line.find("painted") != 0) {
            state.SkipWithError("the client did not report its first paint");
            break;
        }
        const auto bare_time = bench::run_until_report(bare_args, env);
        if (!bare_time) {
            state.SkipWithError("the bare window did not report its first paint");
            break;
        }
        client_seconds += client_time->wall_seconds;
        bare_seconds += bare_time->wall_seconds;
        client_cpu += client_time->cpu_seconds;
        bare_cpu += bare_time->cpu_seconds;
        state.SetIterationTime(client_time->wall_seconds);
    }
    state.counters["bare_ms"] = benchmark::Counter(bare_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bare_seconds > 0 ? client_seconds / bare_seconds : 0;
    // Processor time, which a loaded machine disturbs less than wall time.
    state.counters["cpu_ms"] = benchmark::Counter(client_cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["bare_cpu_ms"] = benchmark::Counter(bare_cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["cpu_ratio"] = bare_cpu > 0 ? client_cpu / bare_cpu : 0;
}
BENCHMARK(BM_StartupToLoginPaintedRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();
