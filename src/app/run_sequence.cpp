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

// The table's fields as the reader takes them, each into its buffer.
std::array<field_request, field_table.size()> requests_for(field_buffers& buffers) {
  std::array<field_request, field_table.size()> requests{};
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    requests[k] = {field_table[k].variable_name, &(buffers.*field_table[k].buffer)};
  }
  return requests;
}

}  // namespace

void run_sequence() {
  // All four fields are held at once for the whole process, zero-filled, in
  // memory the reader process fills.
  field_buffers& buffers = map_shared_zeroed<field_buffers>();
  const auto requests = requests_for(buffers);

  // Opened (and emptied) before anything else, so a failed run never leaves
  // an earlier run's records looking like this one's.
  output_file statistics_file = output_file::create(statistics_file_name);
  sandboxed_reader reader(dataset_file_name, field_window, requests);
  reader.await_open();

  // The reader goes on to the next field while a dump is written.
  for (const field_row& row : field_table) {
    reader.await_next_field();
    write_field_dump(buffers.*row.buffer, row.dump_file);
  }
  reader.finish();

  run_statistics_phase(buffers, statistics_file);
  statistics_file.close();
  std::exit(EXIT_SUCCESS);
}

}  // namespace sohc
