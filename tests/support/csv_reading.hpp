// A reader of CSV as RFC 4180 writes it: fields separated by commas, quoted
// fields with doubled quotes and line breaks inside, records ending in a
// line break.
#pragma once

#include <string>
#include <vector>

namespace sohc::testing {

using csv_row = std::vector<std::string>;

// Throws on a quote out of place or an unterminated quoted field.
std::vector<csv_row> read_csv(const std::string& text);

}  // namespace sohc::testing
