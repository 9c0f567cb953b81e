/*
 * Splits a started run in two: take() follows the reader to its end, and write() puts out what was
 * held. Between them this object has its own copy of all that write() needs, so the reader's
 * memory may change.
 */
#include "run_sequence/held_outputs.hpp"

#include "output/field_dump_writer.hpp"
#include "run_sequence/statistics_phase.hpp"

namespace sohc {
namespace {

// Uses of read, left out, read, left out give 2. With no field read it gives 0, which is harmless,
// as take() skips unread fields before comparing.
std::size_t last_field_read(const std::array<field_use, field_count>& uses) {
  std::size_t last = 0;
  for (std::size_t k = 0; k < field_count; ++k) {
    if (uses[k] == field_use::read) last = k;
  }
  return last;
}

}  // namespace

void held_outputs::take(field_reader& reader, run_outputs outputs) {
  outputs_ = outputs;
  // write() leaves this set, so without the reset a run that holds no field would dump the
  // previous one's again.
  held_field_.reset();
  statistics_file_.reset();
  if (outputs != run_outputs::none) {
    statistics_file_.emplace(output_file::create(statistics_file_name, run_program));
  }
  uses_ = field_uses_of(reader.request());
  const std::size_t last = last_field_read(uses_);
  try {
    reader.await_open();
    for (std::size_t k = 0; k < field_count; ++k) {
      // Awaited before the skip below, as a field left out still has its step.
      reader.await_next_field();
      if (outputs != run_outputs::statistics_and_dumps || uses_[k] != field_use::read) continue;
      if (k < last) {
        write_field_dump(reader.values(k), field_table[k].dump_file, run_program);
        continue;
      }
      const std::span<const float> values = reader.values(k);
      held_values_.assign(values.begin(), values.end());
      held_field_ = k;
    }
    reader.finish();
  } catch (const run_failure&) {
    // Closed as a failed run's is, emptied.
    statistics_file_.reset();
    throw;
  }
  statistics_ = reader.memory().statistics;
}

void held_outputs::write() {
  if (held_field_) {
    write_field_dump(held_values_, field_table[*held_field_].dump_file, run_program);
  }
  if (statistics_file_) {
    run_statistics_phase(statistics_, uses_, *statistics_file_);
    statistics_file_->close();
    statistics_file_.reset();
  }
}

}  // namespace sohc
