#include "batch/resumption.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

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
// written. The line that refuses such an entry; where only the values were
// taken otherwise, it says what resumes it.
std::optional<std::string> origin_fault(const std::string& path, const summary_entry& entry,
                                        const batch_request& request) {
  const summary_origin& origin = request.origin;
  const summary_origin earlier{.list = entry.list, .share = entry.share, .reading = entry.reading};
  if (earlier.list == origin.list && earlier.share == origin.share &&
      earlier.reading == origin.reading) {
    return std::nullopt;
  }
  std::string what_resumes;
  if (earlier.list == origin.list && earlier.share == origin.share &&
      earlier.reading == reading_taken_otherwise(request)) {
    what_resumes = request.reading.decoding == value_decoding::cf
                       ? ": its values were read as stored, as --as-stored reads them"
                       : ": its values were decoded, as the batch reads them without "
                         "--as-stored";
  }
  return "cannot resume from the summary " + quoted_shown(path) +
         ": it is of another list, share or reading (line " + std::to_string(entry.line) + ": " +
         origin_text(earlier) + "; this batch: " + origin_text(origin) + ")" + what_resumes;
}

// Whether a directory's rows were read from the variables and files this
// batch reads: a summary must not mix fields read otherwise.
bool read_as_chosen(const summary_entry& entry, const reading_choice& reading) {
  for (std::size_t k = 0; k < field_count; ++k) {
    if (!reading.reads(k)) continue;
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

// The list's directories as a summary shows them, sorted, each with its
// place in the list: what a summary's entry is looked up in.
class listed_places {
 public:
  explicit listed_places(const std::vector<std::string>& directories) {
    places_.reserve(directories.size());
    for (std::size_t index = 0; index < directories.size(); ++index) {
      places_.emplace_back(shown_text(directories[index]), index);
    }
    std::ranges::sort(places_);
  }

  std::optional<std::size_t> place_of(const std::string& shown) const {
    const auto found =
        std::ranges::lower_bound(places_, shown, {}, &std::pair<std::string, std::size_t>::first);
    if (found == places_.end() || found->first != shown) return std::nullopt;
    return found->second;
  }

 private:
  std::vector<std::pair<std::string, std::size_t>> places_;
};

// What a resumed batch decides of each entry of the summary, read one entry
// at a time: a summary of a large failing archive keeps nothing of its
// failures (a place already taken, nothing more), so memory stays what a
// fresh run's is.
class resumption {
 public:
  explicit resumption(const batch_request& request)
      : request_(request),
        listed_(request.directories),
        taken_(request.directories.size()),
        here_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

  void take(summary_entry&& entry) {
    if (refusal_) return;
    if (auto fault = origin_fault(*request_.summary_path, entry, request_)) {
      // Said once the whole summary is read: a summary that is not CSV says
      // so first, wherever its fault is.
      refusal_ = std::move(fault);
      return;
    }
    // The list names each directory once (repeated_entries.hpp); a summary
    // that holds one twice (edited, or of an earlier version) gives its first.
    const std::optional<std::size_t> index = listed_.place_of(entry.directory);
    if (!index || taken_[*index]) return;
    taken_[*index] = true;
    if (entry.status != success_status) return;
    const std::string& shown = entry.directory;
    if (!entry.fault.empty()) {
      run_again(*index, shown +
                            ": run again: the summary's rows are not as the batch writes them: " +
                            entry.fault);
      return;
    }
    const std::string& directory = request_.directories[*index];
    const entry_location location = location_of(here_.get(), directory, request_.reading.dataset);
    const reading_choice reading = reading_at(request_.reading, location);
    if (!read_as_chosen(entry, reading)) {
      run_again(*index, shown + ": run again: its fields were read from other variables or files");
      return;
    }
    if (entry.succeeded && same_dataset(entry, location, reading) &&
        still_as_read(here_.get(), location.directory, reading, entry.files_read)) {
      kept_.rows.emplace(*index, std::move(entry.rows));
    }
  }

  kept_rows finish() {
    if (refusal_) throw usage_error(*refusal_);
    for (auto& [index, line] : run_again_) kept_.run_again.push_back(std::move(line));
    return std::move(kept_);
  }

 private:
  // Where the run reads the dataset (not every field's variable is in a
  // file of its own): the dataset its rows were of, by its stamp. One no
  // field reads is not the rows' to keep or lose.
  bool same_dataset(const summary_entry& entry, const entry_location& location,
                    const reading_choice& reading) const {
    const std::vector<std::string> files = files_read(reading);
    if (std::find(files.begin(), files.end(), reading.dataset) == files.end()) return true;
    const auto stamp = stamp_of(here_.get(), dataset_path(location));
    return entry.success && stamp && *stamp == *entry.success;
  }

  void run_again(std::size_t index, const std::string& why) {
    run_again_.emplace(index, std::string(batch_program) + ": " + why);
  }

  const batch_request& request_;
  listed_places listed_;
  std::vector<bool> taken_;  // by place in the list: an entry of it was read
  descriptor here_;
  std::optional<std::string> refusal_;
  kept_rows kept_;
  std::map<std::size_t, std::string> run_again_;  // in the list's order
};

}  // namespace

kept_rows rows_to_keep(const batch_request& request) {
  if (request.earlier == earlier_summary::ignored) return {};
  resumption resumed(request);
  if (!for_each_summary_entry(*request.summary_path, "cannot resume from", request.stop,
                              [&](summary_entry&& entry) { resumed.take(std::move(entry)); })) {
    return {};
  }
  return resumed.finish();
}

}  // namespace sohc::batch
