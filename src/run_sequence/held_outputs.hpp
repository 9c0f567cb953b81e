// A run's last outputs held back until its reader has read everything:
// the statistics file is opened (and emptied) first, as every run's is,
// each field's dump but the last field's is written as its step reports it
// (while the reader reads the next), and the last field, copied out of the
// reader's memory, is written with the statistics lines once the run has
// finished. The reader's memory is then free for its next run, which a
// batch worker begins before it writes these (directory_worker.cpp): the
// next dataset is opened and its first field read while this one's last
// dump is written.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "fields/field_table.hpp"
#include "output/output_file.hpp"
#include "reader/field_reader.hpp"
#include "run_sequence/run_sequence.hpp"

namespace sohc {

class held_outputs {
 public:
  // Follows the run `reader` has started to its end, as
  // run_reading_elsewhere does, writing its outputs (`outputs`) in the
  // working directory, but for what write() writes. A failed step throws
  // as the reader threw, the outputs left as any failed run leaves them.
  void take(field_reader& reader, run_outputs outputs);
  // Writes what the run taken held back: the last field's dump, then the
  // statistics lines, and closes the statistics file. Any failure ends the
  // process, as a run's does.
  void write();

 private:
  run_outputs outputs_ = run_outputs::none;
  std::optional<output_file> statistics_file_;
  std::array<field_use, field_count> uses_{};
  // The last field read, once it is, and its values (their room kept from
  // one run to the next).
  std::optional<std::size_t> held_field_;
  std::vector<float> held_values_;
  run_statistics statistics_{};
};

}  // namespace sohc
