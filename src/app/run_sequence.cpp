#include "app/run_sequence.hpp"

#include <cstdlib>

#include "app/field_table.hpp"
#include "app/statistics_phase.hpp"
#include "io/dataset_reader.hpp"
#include "io/field_dump_writer.hpp"
#include "io/output_file.hpp"

namespace sohc {
namespace {

// All four fields are held at once for the whole process, zero-filled at start.
field_buffers buffers;

constexpr read_window window = {{1, 1, 1}, {nx, ny, 1}};

}  // namespace

void run_sequence() {
  // Opened (and emptied) before anything else, so a failed run never leaves
  // an earlier run's records looking like this one's.
  output_file statistics_file = output_file::create(statistics_file_name);
  const int dataset_id = open_dataset(dataset_file_name);

  for (const field_row& row : field_table) {
    field_grid& grid = buffers.*row.buffer;
    read_field(dataset_id, row.variable_name, window, grid);
    write_field_dump(grid, row.dump_file);
  }

  run_statistics_phase(buffers, statistics_file);
  statistics_file.close();
  std::exit(EXIT_SUCCESS);
}

}  // namespace sohc
