// Whether a row read back from a summary is one this version of the batch
// writes: every cell as its column's kind is written (numbers in the
// shortest form that reads back to the same value, text printable and
// marked where a spreadsheet would take it for a formula, the cells quoted
// as the batch quotes them). A row that is not (a summary edited by hand or
// by a program, or torn) is never copied into another summary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sohc {

// What is wrong with `fields`, the cells of a row whose text is `text`
// (its line end included) and which is the row of field `field` (its place
// in the field table); empty when nothing is.
std::string row_fault(const std::vector<std::string>& fields, std::string_view text,
                      std::size_t field);

}  // namespace sohc
