#pragma once
// The start and end that the benchmark programs share.

#include <functional>

namespace bench {

// The toolkit offscreen, its notes silenced (they would drown the table),
// the window forms registered.
void start_toolkit(int& argc, char** argv);

// Runs the benchmarks that the command line names.
void run_benchmarks(int& argc, char** argv);

// For benchmarks of the item grids: every folder registered as the program
// does, the globals and the main window; where the demo data was built, its
// packages, core data and then `setup` (the entry steps the benchmarks
// need). Runs the benchmarks and frees all of it; the program's exit status.
int run_over_main_window(int argc, char** argv, const std::function<void()>& setup);

} // namespace bench
