// How one directory's run ended, as the batch records it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/dataset_stamp.hpp"
#include "fields/field_table.hpp"
#include "reader/field_reader.hpp"

namespace sohc::batch {

struct directory_outcome {
  // not_run: the batch was stopped before the directory's run began or
  // ended (no status, the diagnostic "not run").
  enum class ending { exited, signalled, timed_out, not_run };
  ending how = ending::exited;
  int code = 0;            // the exit status, or the number of the signal
  std::string diagnostic;  // what the run wrote to standard error, without the last newline
  // What the run read of each field, record by record: one record, or a
  // series' every record in order; none but for a successful run.
  struct field_read {
    grid_extent extent;
    std::uint32_t notes;  // field_note bits
    std::string units;    // as the dataset gives them (untrusted)
    std::string date;     // the record's, ISO 8601; empty where none
    // The level's coordinate and its units (untrusted), where the field
    // was read at a level of one.
    std::optional<double> level_value;
    std::string level_units;
  };
  struct record_read {
    std::uint64_t record;  // of a series
    run_statistics statistics;
    // Each field's area-weighted statistics, where the run weighted its
    // points.
    std::optional<std::array<weighted_stats, field_count>> weighted;
    std::array<field_read, field_count> readings;
  };
  std::vector<record_read> records;
  // What was read: only for a successful run whose reader got to it.
  std::optional<dataset_description> description;
  // The dataset when its run began, where there was one, and its name in
  // the directory read in (the entry's own, for a dataset file).
  std::optional<dataset_stamp> stamp;
  std::string dataset;
  // Every file a successful run read, as the run found it; none where one
  // changed while it was read.
  std::vector<file_stamp> files_read;

  bool succeeded() const { return how == ending::exited && code == 0; }
};

}  // namespace sohc::batch
