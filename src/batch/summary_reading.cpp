/*
 * Reads a summary file back into one entry per directory. for_each_summary_entry opens and checks
 * the file, then has the row reader call an entry_builder, which gathers rows into a single entry
 * and moves it to the caller's taker when the reader ends it. read_summary is the same pass with a
 * taker that keeps the entries. A missing file is an ordinary result, while other open errors and
 * the reader's csv_error or system_error become usage_error.
 */
#include "batch/summary_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "batch/stop_signals.hpp"
#include "batch/usage_error.hpp"
#include "common/descriptor.hpp"
#include "common/shown_text.hpp"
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
  // from_chars stops at the first character that is no digit and still reports success, so the end
  // is compared too: "12x" parses as 12 but gives no stamp.
  if (bytes_text.empty() || error != std::errc() || stop != end || modified.empty()) {
    return std::nullopt;
  }
  return dataset_stamp{bytes, modified};
}

// The entries of a summary as the reader places its rows, each handed on
// when its rows end.
class entry_builder : public summary_visitor {
 public:
  entry_builder(const stop_signals* stop, const entry_taker& take) : stop_(stop), take_(take) {}

  void row(const csv_record& row, std::size_t field, bool starts_entry) override {
    // The count runs on across entries, so a summary of many short entries still reaches the
    // check.
    if (stop_ != nullptr && ++rows_ % steps_between_stop_checks == 0) stop_->end_if_stopped();
    if (starts_entry) {
      // Replaces the whole entry, since the last one was moved from in entry_end. A stamps cell
      // that does not parse leaves files_read empty.
      entry_ = {
          .directory = std::string(unmarked_cell(row.fields[directory_column])),
          .line = row.line,
          .rows = {},
          .status = row.fields[status_column],
          .success = std::nullopt,
          .files_read = stamps_in(row.fields[stamps_column]).value_or(std::vector<file_stamp>{}),
          .list = row.fields[list_column],
          .share = row.fields[share_column],
          .reading = row.fields[reading_column],
          .sources = {},
          .fault = {}};
    }
    entry_.rows += row.text;
    entry_.sources[field] = {std::string(unmarked_cell(row.fields[variable_column])),
                             std::string(unmarked_cell(row.fields[file_column]))};
    const std::optional<dataset_stamp> stamp = stamp_of_row(row);
    // A stamp survives only while each row succeeds with the same one. With sizes 100, 200, 100,
    // the second row clears it and the third cannot restore it, as there is nothing left to match.
    const bool success = row.fields[status_column] == success_status && stamp &&
                         (starts_entry || (entry_.success && *entry_.success == *stamp));
    entry_.success = success ? stamp : std::nullopt;
    // Kept apart from the stamp: rows that succeed without one, or with differing ones, still
    // count as succeeded.
    entry_.succeeded =
        row.fields[status_column] == success_status && (starts_entry || entry_.succeeded);
  }

  void entry_end(bool whole, const std::string& fault) override {
    if (!whole) {
      entry_.success.reset();
      entry_.succeeded = false;
    }
    entry_.fault = fault;
    take_(std::move(entry_));
  }

 private:
  const stop_signals* stop_;
  const entry_taker& take_;
  std::size_t rows_ = 0;
  summary_entry entry_;
};

}  // namespace

bool for_each_summary_entry(const std::string& path, const std::string& doing,
                            const stop_signals* stop, const entry_taker& take) {
  const auto refuse = [&](const std::string& what) {
    throw usage_error(doing + " the summary " + quoted_shown(path) + ": " + what);
  };
  // Opened without waiting (a named pipe put in the summary's place would
  // wait for a writer) and read only when it is a regular file.
  const descriptor opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // Only ENOENT means no summary; a file that exists but may not be opened is refused.
  if (!opened.is_open() && errno == ENOENT) return false;
  if (!opened.is_open()) refuse(std::strerror(errno));
  struct stat status {};
  // Asks about the open descriptor, not the path, so the file checked is the one read.
  if (::fstat(opened.get(), &status) != 0) refuse(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) refuse("not a regular file");
  entry_builder entries(stop, take);
  try {
    // Entries are handed on during this call, so the taker may already have received some when a
    // later row makes it throw.
    read_summary_file_rows(opened.get(), summary_policy::tolerant, entries);
  } catch (const csv_error& e) {
    refuse(e.what());
  } catch (const std::system_error& e) {
    refuse(std::strerror(e.code().value()));
  }
  return true;
}

std::optional<std::vector<summary_entry>> read_summary(const std::string& path,
                                                       const std::string& doing,
                                                       const stop_signals* stop) {
  std::vector<summary_entry> entries;
  // An empty vector therefore means a file without entries, and nullopt no file.
  if (!for_each_summary_entry(
          path, doing, stop, [&](summary_entry&& entry) { entries.push_back(std::move(entry)); })) {
    return std::nullopt;
  }
  return entries;
}

}  // namespace sohc::batch
