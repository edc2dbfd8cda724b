#pragma once
// Resource packages for tests of the sprite widgets: the ten packages are
// written into a test's program directory and opened, and the ui package
// (6) holds pictures whose width is their entry number (entry n is a PNG of
// n x 2 pixels), so a sprite object's width tells which entry it shows.

#include "tests/support/temp_program_dir.h"

namespace test_support {

// Clears the package table first; the caller clears it again when done.
void install_numbered_ui_package(const TempProgramDir& dir, int entries = 130);

} // namespace test_support
