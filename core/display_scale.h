#pragma once
// The one display scale of the run: every hard-coded pixel value and font
// size goes through `dpi_scale`.

namespace core {

// value x dpi_percent / 100, product first in double precision, truncated
// toward zero; unchanged at 100 %.
int dpi_scale(int value);

// The display scale as a sprite zoom (per mille).
int sprite_zoom();

} // namespace core
