// Units as a figure prints them: the forms the CF conventions take from
// UDUNITS ("degC", "J m-2", "m2.s-1", "W/m^2") typeset as a reader of a
// paper expects them ("°C", "J m⁻²", "m² s⁻¹", "W/m²").
#pragma once

#include <string>

namespace sohc::quicklook {

// `units` (shown text, see shown_text.hpp) typeset when the whole of it is
// a product or quotient of unit symbols with integer powers and numbers;
// anything else (a reference time, words, brackets) as it is.
std::string typeset_units(const std::string& units);

// `exponent` (digits, perhaps with a sign) in superscript characters.
std::string superscript(const std::string& exponent);

}  // namespace sohc::quicklook
