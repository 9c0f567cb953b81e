// What passes between the batch and a worker process, as messages framed
// as common/messages.hpp frames everything. The batch sends run_directory:
// a directory_job, then the directory's name; the worker answers a
// successful run with directory_succeeded and its directory_result, and a
// run that failed as the dataset's or the directory's failure (missing,
// damaged, not there) with directory_failed, a directory_failure and the
// line, and goes on. A run of a series of records (--records) answers each
// record but the last with record_read and its directory_result, the last
// as any run's; a failure at any record as any failure. Any other failure ends the worker: its exit
// status is the run's, and its standard error (a pipe of its own) holds the line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "batch/entry_location.hpp"
#include "fields/field_table.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc::batch {

// The worker's descriptors: the batch's jobs come in, its results go out,
// and every directory name is taken relative to the directory the batch
// started in.
inline constexpr int worker_jobs_descriptor = 3;
inline constexpr int worker_results_descriptor = 4;
inline constexpr int worker_start_directory_descriptor = 5;

enum class worker_message : std::uint32_t {
  run_directory,
  directory_succeeded,
  directory_failed,
  record_read,
};

// The payload of run_directory: this, then the entry's name.
struct directory_job {
  std::uint32_t index;
  entry_kind kind;  // as the batch found the entry when it gave the job
};

// The dataset's stamp as a worker that takes one job ahead took it, just
// before the run began (the batch's own, taken when it gave the job, may
// be a whole run older): the summary tells this one where it was taken.
struct begun_stamp {
  enum class taken : std::uint8_t { not_taken, no_file, stamped };
  taken state;
  std::uint64_t bytes;
  wire_text<48> modified;  // dataset_stamp's
};

// The payload of directory_failed: this, then the line.
struct directory_failure {
  std::uint32_t index;
  std::int32_t status;
  begun_stamp dataset;
};

// What a successful run read of one field, beyond its statistics: its
// grid, its notes (field_note bits), its units and its record's date (ISO
// 8601), where the reader got to them.
struct field_reading {
  grid_extent extent;
  std::uint32_t notes;
  wire_text<field_labels::capacity> units;
  wire_text<32> date;
  // The level's coordinate, where the field was read at a level of one.
  std::optional<double> level_value;
  wire_text<level_coordinate::text_capacity> level_units;
};

// The payload of directory_succeeded.
struct directory_result {
  std::uint32_t index;
  std::uint64_t record;  // of a series; 0 otherwise
  run_statistics statistics;
  std::array<field_reading, field_count> readings;
  // Where the reader got to the dataset's description.
  std::optional<dataset_description> description;
  // The files the run read, as the run found them (reader_memory's).
  std::array<file_stamp, most_files_read> stamps;
  std::uint32_t stamp_count;
  // With point_weighting::area: each field's weighted statistics.
  std::optional<std::array<weighted_stats, field_count>> weighted;
  begun_stamp dataset;
};
static_assert(std::is_trivially_copyable_v<directory_result>);

}  // namespace sohc::batch
