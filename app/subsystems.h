#pragma once

namespace app {

// Every folder's register_with_core(), in the order the program needs: the
// shell first, then the feature folders. The program calls it once before
// its first window; the benchmarks and the tests of the whole road call it
// too, so they wire what the program wires.
void register_subsystems();

} // namespace app
