// Independent oracles for the tests: the fixed-point text through the C
// library's printf, and the records built from it.
#pragma once

#include <string>
#include <vector>

#include "common/grid.hpp"

namespace sohc::testing {

// printf("%*.*f") with the tool's rules on top: asterisks when too wide. The
// C library already writes "-0.00" for negative values that round to zero.
// Only for finite values.
std::string reference_fixed(double value, int width, int decimals);

// The whole text of a dump file for `values`, ten fields to a line.
std::string reference_dump(const std::vector<float>& values);

// One statistics record.
std::string reference_stats_record(const field_stats& stats);

// The statistics of `values` computed long-hand, step by step as defined.
field_stats reference_stats(const std::vector<float>& values);

}  // namespace sohc::testing
