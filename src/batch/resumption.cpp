#include "batch/resumption.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <deque>

#include "batch/dataset_stamp.hpp"
#include "batch/directory_worker.hpp"
#include "batch/entry_location.hpp"
#include "batch/reading_text.hpp"
#include "batch/stop_signals.hpp"
#include "batch/summary_reading.hpp"
#include "batch/usage_error.hpp"
#include "common/descriptor.hpp"
#include "common/shown_text.hpp"
#include "fields/field_table.hpp"
#include "summary/summary_columns.hpp"

namespace sohc::batch {
namespace {

// A list, a share and a way of reading as a line shows them: a summary's
// own may hold anything.
std::string origin_text(const summary_origin& origin) {
  return "list " + (origin.list.empty() ? "(none)" : shown_text(origin.list)) + ", " +
         (origin.share.empty() ? "share (none)" : shown_text(origin.share)) + ", reading " +
         (origin.reading.empty() ? "as sohc_stats" : shown_text(origin.reading));
}

// What this batch's summary would record as its reading with its values
// taken the other way, decoded or as stored.
std::string reading_taken_otherwise(const batch_request& request) {
  reading_choice other = request.reading;
  other.decoding =
      other.decoding == value_decoding::cf ? value_decoding::as_stored : value_decoding::cf;
  return reading_text({.reading = other,
                       .outputs = request.outputs,
                       .outputs_directory = request.outputs_directory,
                       .figures = request.figures});
}

// A summary of another list, or of another part of it, holds other
// directories at their places: resuming from it would lose some and run
// others twice. One whose directories were read or written otherwise
// (their values decoded where this batch reads them as stored, or the
// other way round; another record or region; without dumps or figures)
// would pass its rows off as this batch's, and its directories' files as
// written. Where only the values were taken otherwise, the line says what
// resumes it.
void check_origin(const std::string& path, const std::vector<summary_entry>& entries,
                  const batch_request& request) {
  const summary_origin& origin = request.origin;
  for (const summary_entry& entry : entries) {
    const summary_origin earlier{
        .list = entry.list, .share = entry.share, .reading = entry.reading};
    if (earlier.list == origin.list && earlier.share == origin.share &&
        earlier.reading == origin.reading) {
      continue;
    }
    std::string what_resumes;
    if (earlier.list == origin.list && earlier.share == origin.share &&
        earlier.reading == reading_taken_otherwise(request)) {
      what_resumes = request.reading.decoding == value_decoding::cf
                         ? ": its values were read as stored, as --as-stored reads them"
                         : ": its values were decoded, as the batch reads them without "
                           "--as-stored";
    }
    throw usage_error("cannot resume from the summary " + quoted_shown(path) +
                      ": it is of another list, share or reading (line " +
                      std::to_string(entry.line) + ": " + origin_text(earlier) +
                      "; this batch: " + origin_text(origin) + ")" + what_resumes);
  }
}

// Whether a directory's rows were read from the variables and files this
// batch reads: a summary must not mix fields read otherwise.
bool read_as_chosen(const summary_entry& entry, const reading_choice& reading) {
  for (std::size_t k = 0; k < field_count; ++k) {
    const field_choice& chosen = reading.fields[k];
    const std::string file = chosen.file.empty() ? reading.dataset : chosen.file;
    if (entry.sources[k] != std::pair{shown_text(chosen.variable), shown_text(file)}) return false;
  }
  return true;
}

// The same file, unchanged, as a later batch finds it: its inode, its
// length and both its times to the nanosecond. Not its device: a network
// file system numbers its mount anew on each node, and a task resumed on
// another node must keep what it ran.
bool unchanged_since(const file_stamp& then, const file_stamp& now) {
  return now.inode == then.inode && now.bytes == then.bytes &&
         now.modified_seconds == then.modified_seconds &&
         now.modified_nanoseconds == then.modified_nanoseconds &&
         now.changed_seconds == then.changed_seconds &&
         now.changed_nanoseconds == then.changed_nanoseconds;
}

// Whether every file the run read (the summary's stamps of them) is still
// the file it read, unchanged: the same file, the same length, the same
// times of change of its contents and of its inode (which copying with
// the times kept, or writing with the old time put back, changes). A run
// that recorded no stamps is run again.
bool still_as_read(int start, const std::string& directory, const reading_choice& reading,
                   const std::vector<file_stamp>& stamps) {
  const std::vector<std::string> files = files_read(reading);
  if (stamps.size() != files.size()) return false;
  for (std::size_t k = 0; k < files.size(); ++k) {
    struct stat status {};
    const std::string path = directory + '/' + files[k];
    if (::fstatat(start, path.c_str(), &status, 0) != 0 ||
        !unchanged_since(stamps[k], stamp_from(status))) {
      return false;
    }
  }
  return true;
}

}  // namespace

kept_rows rows_to_keep(const batch_request& request) {
  kept_rows kept;
  if (request.earlier == earlier_summary::ignored) return kept;
  auto entries = read_summary(*request.summary_path, "cannot resume from", request.stop);
  if (!entries) return kept;
  check_origin(*request.summary_path, *entries, request);
  // The list names each directory once (repeated_entries.hpp); a summary
  // that holds one twice (edited, or of an earlier version) gives its first.
  std::map<std::string, std::deque<summary_entry*>> by_name;
  for (summary_entry& entry : *entries) by_name[entry.directory].push_back(&entry);
  const descriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t index = 0; index < request.directories.size(); ++index) {
    if (request.stop != nullptr && index % steps_between_stop_checks == 0) {
      request.stop->end_if_stopped();
    }
    const std::string shown = shown_text(request.directories[index]);
    auto& waiting = by_name[shown];
    if (waiting.empty()) continue;
    const summary_entry& entry = *waiting.front();
    waiting.pop_front();
    if (entry.status != success_status) continue;
    if (!entry.fault.empty()) {
      kept.run_again.push_back(std::string(batch_program) + ": " + shown +
                               ": run again: the summary's rows are not as the batch writes "
                               "them: " +
                               entry.fault);
      continue;
    }
    const entry_location location =
        location_of(here.get(), request.directories[index], request.reading.dataset);
    const reading_choice reading = reading_at(request.reading, location);
    if (!read_as_chosen(entry, reading)) {
      kept.run_again.push_back(std::string(batch_program) + ": " + shown +
                               ": run again: its fields were read from other variables or files");
      continue;
    }
    const auto stamp = stamp_of(here.get(), dataset_path(location));
    if (entry.success && stamp && *stamp == *entry.success &&
        still_as_read(here.get(), location.directory, reading, entry.files_read)) {
      kept.rows.emplace(index, entry.rows);
    }
  }
  return kept;
}

}  // namespace sohc::batch
