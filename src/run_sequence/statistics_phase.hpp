// After the last dump: the statistics of each field read, in table order,
// each written at once as one line of the statistics file.
#pragma once

#include "fields/field_table.hpp"
#include "fields/reading_choice.hpp"
#include "output/output_file.hpp"

namespace sohc {

void run_statistics_phase(const run_statistics& statistics,
                          const std::array<field_use, field_count>& uses,
                          output_file& statistics_file);

}  // namespace sohc
