#include "batch/summary_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "batch/printable_text.hpp"
#include "batch/summary_table.hpp"
#include "batch/usage_error.hpp"
#include "common/csv_records.hpp"
#include "common/descriptor.hpp"
#include "common/diagnostic.hpp"
#include "common/whole_file.hpp"
#include "run/field_table.hpp"
#include "run/summary_columns.hpp"

namespace sohc::batch {
namespace {

[[noreturn]] void cannot_resume(const std::string& path, const std::string& what) {
  throw usage_error("cannot resume from the summary " + quoted_shown(path) + ": " + what);
}

}  // namespace

std::map<std::string, earlier_success> read_earlier_successes(const std::string& path) {
  std::map<std::string, earlier_success> successes;
  // Opened without waiting (a named pipe put in the summary's place would
  // wait for a writer) and read only when it is a regular file.
  const descriptor opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.is_open() && errno == ENOENT) return successes;
  struct stat status {};
  if (opened.is_open() && ::fstat(opened.get(), &status) == 0 && !S_ISREG(status.st_mode)) {
    cannot_resume(path, "not a regular file");
  }
  const std::optional<whole_file> file =
      opened.is_open() ? whole_file::read_descriptor(opened.get(), summary_header_row)
                       : std::nullopt;
  if (!file) {
    throw usage_error("cannot read the summary " + quoted_shown(path) + ": " +
                      std::strerror(errno));
  }
  csv_records records(file->text(), summary_column_count);
  csv_record row;
  try {
    if (!file->text().starts_with(summary_header_row)) {
      cannot_resume(path, "line 1: not the header of this version's summary");
    }
    records.next(row);  // the header
    // Each directory's rows: one a field, in the table's order.
    std::map<std::string, std::pair<earlier_success, std::size_t>> seen;
    std::map<std::string, bool> failed;
    while (records.next(row)) {
      if (row.fields.size() != summary_column_count) {
        throw csv_error(row.line, "expected " + std::to_string(summary_column_count) +
                                      " fields, not " + std::to_string(row.fields.size()));
      }
      const std::string directory(unmarked_cell(row.fields[directory_column]));
      auto& [success, fields_seen] = seen[directory];
      const bool in_order = fields_seen < field_table.size() &&
                            row.fields[field_column] == field_table[fields_seen].variable_name;
      std::uint64_t bytes = 0;
      const std::string& bytes_text = row.fields[dataset_bytes_column];
      const std::string& modified = row.fields[dataset_modified_column];
      const auto [end, error] =
          std::from_chars(bytes_text.data(), bytes_text.data() + bytes_text.size(), bytes);
      const bool stamped = !bytes_text.empty() && error == std::errc() &&
                           end == bytes_text.data() + bytes_text.size() && !modified.empty();
      const dataset_stamp stamp{bytes, modified};
      if (!in_order || row.fields[status_column] != success_status || !stamped ||
          (fields_seen > 0 && !(stamp == success.stamp))) {
        failed[directory] = true;
      }
      success.rows += row.text;
      success.stamp = stamp;
      ++fields_seen;
    }
    for (auto& [directory, entry] : seen) {
      if (!failed[directory] && entry.second == field_table.size()) {
        successes.emplace(directory, std::move(entry.first));
      }
    }
  } catch (const csv_error& e) {
    cannot_resume(path, e.what());
  }
  return successes;
}

}  // namespace sohc::batch
