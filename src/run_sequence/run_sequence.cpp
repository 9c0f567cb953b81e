#include "run_sequence/run_sequence.hpp"

#include <cstdlib>

#include "common/exit_status.hpp"
#include "output/field_dump_writer.hpp"
#include "output/output_file.hpp"
#include "run_sequence/statistics_phase.hpp"

namespace sohc {

reader_request run_reader_request(std::initializer_list<reader_extra> extras) {
  reader_request request{.dataset = {},
                         .fields = {},
                         .window = field_window,
                         .region = region_kind::window,
                         .box = {},
                         .level_read = level_kind::none,
                         .level = 0,
                         .refusals = refusal_texts::as_the_library_says,
                         .decoding = value_decoding::as_stored,
                         .extras = bits_of(extras),
                         .field_capacity = grid_points,
                         .next = next_run::not_expected};
  request.dataset.assign(dataset_file_name);
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    request.fields[k].variable.assign(field_table[k].variable_name);
  }
  return request;
}

run_statistics run_in_working_directory(field_reader& reader, const reader_request& request,
                                        dump_writing dumps) {
  // The reader starts first, as its start takes longest; nothing of it is
  // heard before the statistics file is there.
  reader.start_run(request);
  // Opened (and emptied) before anything else, so a failed run never leaves
  // an earlier run's records looking like this one's.
  output_file statistics_file = output_file::create(statistics_file_name, run_program);
  reader.await_open();

  // The reader goes on to the next field while a dump is written.
  const reader_memory& memory = reader.memory();
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    reader.await_next_field();
    if (dumps == dump_writing::each_field) {
      write_field_dump(reader.values(k), field_table[k].dump_file, run_program);
    }
  }
  reader.finish();

  // The statistics were computed by the reader while the dumps were written.
  run_statistics_phase(memory.statistics, statistics_file);
  statistics_file.close();
  return memory.statistics;
}

void run_sequence() {
  {
    field_reader reader({.program = run_program});
    run_in_working_directory(reader, run_reader_request());
  }
  std::exit(code_of(exit_status::success));
}

}  // namespace sohc
