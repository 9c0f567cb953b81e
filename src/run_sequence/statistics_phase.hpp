// After the last dump: the statistics of each field read, in table order,
// each written at once as one line of the statistics file.
#pragma once

#include "fields/field_table.hpp"
#include "fields/reading_choice.hpp"
#include "output/output_file.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

// Which fields `request` reads: a field it leaves out has neither dump nor
// statistics line.
std::array<field_use, field_count> field_uses_of(const reader_request& request);

void run_statistics_phase(const run_statistics& statistics,
                          const std::array<field_use, field_count>& uses,
                          output_file& statistics_file);

}  // namespace sohc
