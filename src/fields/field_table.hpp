// The four fields of a run, in run order: the only place they are listed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/grid.hpp"
#include "common/read_window.hpp"

namespace sohc {

struct field_row {
  // The field's role on the command line, and the variable read for it
  // unless another is named; passed to the dataset reader exactly as it
  // stands.
  const char* variable_name;
  const char* dump_file;  // named after the output channel of the field
};

// Each field's buffer is the reader's buffer at the field's place here.
inline constexpr std::array<field_row, field_count> field_table = {{
    {"ohc", "fort.91"},
    {"sst", "fort.92"},
    {"ssha", "fort.93"},
    {"omld", "fort.94"},
}};

// The fields' names, in table order, as the programs' texts list them:
// "ohc, sst, ssha, omld", or "ohc, sst, ssha or omld".
enum class list_ending { comma, or_word };
std::string field_names_listed(list_ending ending);

// The place in the table of the field of that name; none for another.
std::optional<std::size_t> field_named(std::string_view name);
// "\"heat\" is not a field (ohc, sst, ssha or omld)".
std::string not_a_field(std::string_view name);

// The statistics of the run's fields, in table order.
using run_statistics = std::array<field_stats, field_table.size()>;

// The one block every field is read from: the first record's 241 rows of
// 641 values at the origin.
inline constexpr read_window field_window = {{1, 1, 1}, {nx, ny, 1}};

inline constexpr const char* statistics_file_name = "data/sohc_all_statistics.dat";
inline constexpr const char* dataset_file_name = "sohc_all.nc";

// The program a run speaks as, wherever it runs (in a batch worker too).
inline constexpr const char* run_program = "sohc_stats";

}  // namespace sohc
