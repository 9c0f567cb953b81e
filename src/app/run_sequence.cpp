#include "app/run_sequence.hpp"

#include <array>
#include <cstdlib>

#include "app/field_table.hpp"
#include "app/statistics_phase.hpp"
#include "io/field_dump_writer.hpp"
#include "io/output_file.hpp"
#include "io/sandboxed_reader.hpp"

namespace sohc {
namespace {

// What the reader fills: the four fields and their statistics.
struct run_memory {
  field_buffers fields;
  run_statistics statistics;
};

// The table's fields as the reader takes them, each into its buffer, with
// its statistics.
std::array<field_request, field_table.size()> requests_for(run_memory& memory) {
  std::array<field_request, field_table.size()> requests{};
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    requests[k] = {field_table[k].variable_name, &(memory.fields.*field_table[k].buffer), nullptr,
                   &memory.statistics[k]};
  }
  return requests;
}

}  // namespace

run_statistics run_in_working_directory() {
  // All four fields are held at once for the whole process, zero-filled, in
  // memory the reader process fills.
  static run_memory& memory = map_shared_zeroed<run_memory>();
  static const auto requests = requests_for(memory);

  // Opened (and emptied) before anything else, so a failed run never leaves
  // an earlier run's records looking like this one's.
  output_file statistics_file = output_file::create(statistics_file_name);
  sandboxed_reader reader(dataset_file_name, field_window, requests);
  reader.await_open();

  // The reader goes on to the next field while a dump is written.
  for (const field_row& row : field_table) {
    reader.await_next_field();
    write_field_dump(memory.fields.*row.buffer, row.dump_file);
  }
  reader.finish();

  // The statistics were computed by the reader while the dumps were written.
  run_statistics_phase(memory.statistics, statistics_file);
  statistics_file.close();
  return memory.statistics;
}

void run_sequence() {
  run_in_working_directory();
  std::exit(EXIT_SUCCESS);
}

}  // namespace sohc
