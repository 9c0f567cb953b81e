#include "batch/summary_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "batch/stop_signals.hpp"
#include "batch/usage_error.hpp"
#include "common/descriptor.hpp"
#include "common/shown_text.hpp"
#include "common/whole_file.hpp"
#include "summary/summary_cells.hpp"
#include "summary/summary_columns.hpp"
#include "summary/summary_rows.hpp"

namespace sohc::batch {
namespace {

// The stamp a row gives its dataset, if it gives one.
std::optional<dataset_stamp> stamp_of_row(const csv_record& row) {
  const std::string& bytes_text = row.fields[dataset_bytes_column];
  const std::string& modified = row.fields[dataset_modified_column];
  std::uint64_t bytes = 0;
  const char* end = bytes_text.data() + bytes_text.size();
  const auto [stop, error] = std::from_chars(bytes_text.data(), end, bytes);
  if (bytes_text.empty() || error != std::errc() || stop != end || modified.empty()) {
    return std::nullopt;
  }
  return dataset_stamp{bytes, modified};
}

// The entries of a summary as the reader places its rows.
class entry_builder : public summary_visitor {
 public:
  explicit entry_builder(const stop_signals* stop) : stop_(stop) {}

  void row(const csv_record& row, std::size_t field, bool starts_entry) override {
    if (stop_ != nullptr && ++rows_ % steps_between_stop_checks == 0) stop_->end_if_stopped();
    if (starts_entry) {
      entries_.push_back(
          {.directory = std::string(unmarked_cell(row.fields[directory_column])),
           .line = row.line,
           .rows = {},
           .status = row.fields[status_column],
           .success = std::nullopt,
           .files_read = stamps_in(row.fields[stamps_column]).value_or(std::vector<file_stamp>{}),
           .list = row.fields[list_column],
           .share = row.fields[share_column],
           .reading = row.fields[reading_column],
           .sources = {},
           .fault = {}});
    }
    summary_entry& entry = entries_.back();
    entry.rows += row.text;
    entry.sources[field] = {std::string(unmarked_cell(row.fields[variable_column])),
                            std::string(unmarked_cell(row.fields[file_column]))};
    const std::optional<dataset_stamp> stamp = stamp_of_row(row);
    const bool success = row.fields[status_column] == success_status && stamp &&
                         (field == 0 || (entry.success && *entry.success == *stamp));
    entry.success = success ? stamp : std::nullopt;
  }

  void entry_end(bool whole, const std::string& fault) override {
    summary_entry& entry = entries_.back();
    if (!whole) entry.success.reset();
    entry.fault = fault;
  }

  std::vector<summary_entry> finish() { return std::move(entries_); }

 private:
  const stop_signals* stop_;
  std::size_t rows_ = 0;
  std::vector<summary_entry> entries_;
};

}  // namespace

std::optional<std::vector<summary_entry>> read_summary(const std::string& path,
                                                       const std::string& doing,
                                                       const stop_signals* stop) {
  const auto refuse = [&](const std::string& what) {
    throw usage_error(doing + " the summary " + quoted_shown(path) + ": " + what);
  };
  // Opened without waiting (a named pipe put in the summary's place would
  // wait for a writer) and read only when it is a regular file.
  const descriptor opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.is_open() && errno == ENOENT) return std::nullopt;
  struct stat status {};
  if (opened.is_open() && ::fstat(opened.get(), &status) == 0 && !S_ISREG(status.st_mode)) {
    refuse("not a regular file");
  }
  const std::optional<whole_file> file =
      opened.is_open() ? whole_file::read_descriptor(opened.get(), summary_header_row)
                       : std::nullopt;
  if (!file) refuse(std::strerror(errno));
  entry_builder entries(stop);
  try {
    if (!file->text().starts_with(summary_header_row)) {
      refuse("line 1: not the header of this version's summary");
    }
    read_summary_rows(file->text(), summary_policy::tolerant, entries);
  } catch (const csv_error& e) {
    refuse(e.what());
  }
  return entries.finish();
}

}  // namespace sohc::batch
