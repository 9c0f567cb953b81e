// The fixed-width decimal form of one number: width w, d decimals, the exact
// stored value rounded to d decimals, right-justified, a minus sign on every
// negative number (negative zero included), never a plus sign or an exponent,
// and w asterisks when the text does not fit.
#pragma once

#include <string>

namespace sohc {

// Writes exactly `width` characters to `out` (no terminating NUL).
// Requires width >= 1 and decimals >= 0.
void format_fixed_to(char* out, double value, int width, int decimals);

// The same text as a string of exactly `width` characters.
std::string format_fixed(double value, int width, int decimals);

// The text for NaN and the infinities, right-justified in `width` columns
// (asterisks when even the short form does not fit).
void format_non_finite_to(char* out, double value, int width);

}  // namespace sohc
