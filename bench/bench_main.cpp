/*
 * Starts Qt, loads the main window, runs the benchmarks over it, then destroys the window before
 * freeing the globals.
 */
#include "bench/bench_main.h"

#include "app/subsystems.h"
#include "core/core_data.h"
#include "core/global_objects.h"
#include "core/resource_pack.h"
#include "core/window_forms.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace bench {
namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

// A QT_QPA_PLATFORM already in the environment wins, since setenv does not overwrite here.
void start_toolkit(int& argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Installed before the application exists, so messages from its creation are dropped too.
    qInstallMessageHandler(quiet);
    platform::create_application(argc, argv);
    platform::set_exit_when_last_window_destroyed(false);
    core::register_window_forms();
}

void run_benchmarks(int& argc, char** argv) {
    // Takes the flags it recognises out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

int run_over_main_window(int argc, char** argv, const std::function<void()>& setup) {
    start_toolkit(argc, argv);
    app::register_subsystems();
    core::init_globals();
    const platform::Window main = platform::load_window("MainWindow");
    // Without this file setup is skipped but the benchmarks still run, so each checks for its data
    // itself.
    if (platform::file_exists(platform::program_file("/data/item.dll"))) {
        core::register_resource_packages();
        core::load_core_data();
        setup();
    }
    run_benchmarks(argc, argv);
    main.destroy();
    core::free_globals();
    return 0;
}

} // namespace bench
