#pragma once
// The game's font record as the toolkit takes it.

#include "core/globals.h"
#include "platform/font_style.h"

namespace core {

platform::FontStyle font_style_of(const FontRecord& font);

} // namespace core
