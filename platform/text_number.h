#pragma once
// The text/number rules every part of the client shares. Independent of the
// process locale (Qt changes it).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// GBK full-width forms (A3A1..A3FE) become their ASCII counterparts; A1A1
// becomes a space, A1AB "~", A1EE and A1EF "*". Other characters stay.
std::string fold_fullwidth(std::string_view gbk);

// Leading white space, one optional sign, decimal digits up to the first
// other character; wraps around in 64 bits; no digit gives 0.
std::int64_t text_to_int64(std::string_view text);

// The longest leading decimal number (sign, digits, point, exponent with "e"
// or "E"); none gives 0.
double text_to_double(std::string_view text);

std::string int64_to_text(std::int64_t value);

// A real number truncated toward zero into what an int64 holds (beyond
// 9e18 it stops there); NaN gives 0.
std::int64_t truncate_to_int64(double value);

// The "%.13g" form: at most 13 significant digits, no trailing zeros;
// except that a whole number that fits an int64 is written in full digits.
std::string double_to_text(double value);

} // namespace platform
