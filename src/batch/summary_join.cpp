#include "batch/summary_join.hpp"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "batch/directory_list.hpp"
#include "batch/directory_outcome.hpp"
#include "batch/directory_worker.hpp"
#include "batch/list_fingerprint.hpp"
#include "batch/repeated_entries.hpp"
#include "batch/shard.hpp"
#include "batch/summary_file.hpp"
#include "batch/summary_lock.hpp"
#include "batch/summary_reading.hpp"
#include "batch/summary_table.hpp"
#include "batch/usage_error.hpp"
#include "common/shown_text.hpp"
#include "common/whole_transfers.hpp"
#include "summary/summary_cells.hpp"
#include "summary/summary_columns.hpp"
#include "summary/summary_fields.hpp"

namespace sohc::batch {
namespace {

constexpr const char* joining = "cannot join";

// A directory's rows as one of the summaries holds them.
struct held_rows {
  const std::string* summary;  // its file's name
  const summary_entry* entry;
};

void tell(const std::string& line) {
  const std::string text = std::string(batch_program) + ": --join: " + line + '\n';
  // A line that cannot be shown does not change what the join writes.
  write_all(STDERR_FILENO, text.data(), text.size());
}

// "1 directory", "5 directories".
std::string counted(std::size_t count, const char* one, const char* more) {
  return std::to_string(count) + ' ' + (count == 1 ? one : more);
}

std::string where(const held_rows& held) {
  return quoted_shown(*held.summary) + " line " + std::to_string(held.entry->line);
}

// The counts of the last line.
struct join_counts {
  std::size_t succeeded = 0;
  std::size_t failed = 0;
  std::size_t not_run = 0;
  std::size_t missing = 0;
  std::size_t twice = 0;
  std::size_t left_out = 0;  // summaries of another list, and rows not as the batch writes them

  void count(const summary_entry& entry) {
    if (entry.status == success_status) {
      ++succeeded;
    } else if (entry.status.empty()) {
      ++not_run;
    } else {
      ++failed;
    }
  }
  bool all_held_once() const { return missing == 0 && twice == 0 && left_out == 0; }
};

// How the first summary that holds a directory read: the joined summary's
// rows must all have been read so; "" (sohc_stats's way) when none holds one.
std::string joined_reading(const std::vector<std::vector<summary_entry>>& contents) {
  // One whose fields are named as the batch names them: the rows of the
  // directories in no summary are of those fields.
  for (const auto& entries : contents) {
    if (!entries.empty() && !fields_of_reading(entries.front().reading).empty()) {
      return entries.front().reading;
    }
  }
  return {};
}

// Summaries of one reading but for their records (--records FIRST:LAST),
// joined into the series of their ranges: each range next to the one
// before, from the first summary's. The joined reading names the whole
// series; an entry's rows are each range's, in order.
struct series_join {
  std::vector<std::string> readings;  // of the ranges, in record order
  std::vector<record_range> ranges;
};

std::optional<record_range> explicit_range(const std::string& reading) {
  const reading_records records = records_of_reading(reading);
  if (records.rows != record_rows::series || !records.range.last) return std::nullopt;
  return records.range;
}

// Whether two readings read alike but for their records.
bool alike_but_records(const std::string& one, const std::string& other) {
  return with_records_word(one, std::nullopt) == with_records_word(other, std::nullopt);
}

// The ranges the summaries of the first one's reading hold, where it reads
// a range of records; a range that is not next to those before is left
// out (the summaries of it are then read otherwise).
std::optional<series_join> series_of_ranges(const std::vector<std::vector<summary_entry>>& contents,
                                            const std::string& first_reading) {
  if (!explicit_range(first_reading)) return std::nullopt;
  std::set<std::pair<std::uint64_t, std::uint64_t>> ranges;  // first, last
  for (const auto& entries : contents) {
    if (entries.empty()) continue;
    const std::string& reading = entries.front().reading;
    const auto range = explicit_range(reading);
    if (range && alike_but_records(reading, first_reading)) {
      ranges.emplace(range->first, *range->last);
    }
  }
  if (ranges.empty()) return std::nullopt;
  // The chain from the least first record that reaches furthest (ranges
  // that overlap give other chains; few summaries, few ranges).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> best;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chain;
  const std::function<void(std::uint64_t)> extend = [&](std::uint64_t next_first) {
    bool extended = false;
    for (auto at = ranges.lower_bound({next_first, 0});
         at != ranges.end() && at->first == next_first; ++at) {
      chain.push_back(*at);
      extend(at->second + 1);
      chain.pop_back();
      extended = true;
    }
    if (!extended &&
        (best.empty() || (!chain.empty() && chain.back().second > best.back().second))) {
      best = chain;
    }
  };
  extend(ranges.begin()->first);
  if (best.size() < 2) return std::nullopt;
  series_join join;
  for (const auto& [first, last] : best) {
    const record_range range{.first = first, .last = last};
    join.ranges.push_back(range);
    join.readings.push_back(with_records_word(first_reading, range));
  }
  return join;
}

// The entries of every summary that are of the list, read as the joined
// summary's rows are (or, joining a series, as one of its ranges) and as
// this version writes them, by directory, in the summaries' order; each
// other is named.
std::map<std::string, std::deque<held_rows>> held_by_name(
    const std::vector<std::string>& summaries,
    const std::vector<std::vector<summary_entry>>& contents, const summary_origin& whole,
    const std::string& first_reading, const std::optional<series_join>& series,
    join_counts& counts) {
  const auto read_as_joined = [&](const std::string& reading) {
    return series ? std::ranges::find(series->readings, reading) != series->readings.end()
                  : reading == whole.reading;
  };
  std::map<std::string, std::deque<held_rows>> held;
  for (std::size_t k = 0; k < summaries.size(); ++k) {
    const auto foreign = std::find_if(contents[k].begin(), contents[k].end(),
                                      [&](const summary_entry& e) { return e.list != whole.list; });
    if (foreign != contents[k].end()) {
      tell(quoted_shown(summaries[k]) + " is a summary of another list (line " +
           std::to_string(foreign->line) + ": list " + shown_text(foreign->list) +
           "; the list: " + whole.list + "): left out");
      ++counts.left_out;
      continue;
    }
    const auto read_otherwise =
        std::find_if(contents[k].begin(), contents[k].end(),
                     [&](const summary_entry& e) { return !read_as_joined(e.reading); });
    if (read_otherwise != contents[k].end()) {
      const auto shown = [](const std::string& reading) {
        return reading.empty() ? std::string("as sohc_stats") : shown_text(reading);
      };
      const auto range = explicit_range(read_otherwise->reading);
      if (series && range && alike_but_records(read_otherwise->reading, whole.reading)) {
        tell(quoted_shown(summaries[k]) + " is a summary of " + records_reading_word(range) +
             ", not next to the ranges joined into " +
             records_reading_word(explicit_range(whole.reading)) + ": left out");
      } else {
        tell(quoted_shown(summaries[k]) + " is a summary read otherwise (line " +
             std::to_string(read_otherwise->line) + ": reading " + shown(read_otherwise->reading) +
             "; the first summary's: " + shown(first_reading) + "): left out");
      }
      ++counts.left_out;
      continue;
    }
    for (const summary_entry& entry : contents[k]) {
      const held_rows rows{&summaries[k], &entry};
      if (!entry.fault.empty()) {
        tell(where(rows) + ": " + shown_text(entry.directory) +
             ": rows not as the batch writes them: " + entry.fault + ": left out");
        ++counts.left_out;
        continue;
      }
      held[entry.directory].push_back(rows);
    }
  }
  return held;
}

// Rows that no place of the list took: a directory held twice (or more),
// or one that is not in the list at all.
void name_rows_left(const std::map<std::string, std::deque<held_rows>>& held,
                    const std::set<std::string>& listed, join_counts& counts) {
  for (const auto& [directory, waiting] : held) {
    for (const held_rows& rows : waiting) {
      if (listed.contains(directory)) {
        tell(where(rows) + ": " + directory + ": held twice, the first kept");
        ++counts.twice;
      } else {
        tell(where(rows) + ": " + directory + ": not in the list: left out");
        ++counts.left_out;
      }
    }
  }
}

// The rows `rows` (each ending in the reading cell `reading`) with the
// reading cell `joined` in its place.
std::string read_as(const std::string& rows, const std::string& reading,
                    const std::string& joined) {
  const std::string old_end = csv_text_cell(reading) + '\n';
  const std::string new_end = csv_text_cell(joined) + '\n';
  std::string written;
  for (std::size_t from = 0; from < rows.size();) {
    const std::size_t end = rows.find('\n', from) + 1;
    const std::string_view row = std::string_view(rows).substr(from, end - from);
    written += row.substr(0, row.size() - old_end.size());
    written += new_end;
    from = end;
  }
  return written;
}

// A directory's rows of a joined series, and the ranges whose summaries
// hold it not.
struct series_entry {
  std::string rows;
  enum class outcome { succeeded, failed, not_run } how;
  std::vector<record_range> missing;
};

// Each range's rows in order where every range's summary ran the directory
// to success; else the rows of its first failed run (one a field); else
// those of a run not run, its own or (`not_run_rows`) new ones. The
// entries taken leave `waiting`.
series_entry series_rows(std::deque<held_rows>& waiting, const series_join& series,
                         const std::string& joined, const std::string& not_run_rows) {
  series_entry entry{.rows = {}, .how = series_entry::outcome::succeeded, .missing = {}};
  std::vector<const summary_entry*> taken;
  for (std::size_t k = 0; k < series.readings.size(); ++k) {
    const auto held = std::ranges::find_if(
        waiting, [&](const held_rows& rows) { return rows.entry->reading == series.readings[k]; });
    if (held == waiting.end()) {
      entry.missing.push_back(series.ranges[k]);
      continue;
    }
    taken.push_back(held->entry);
    waiting.erase(held);
  }
  const auto failed = std::ranges::find_if(
      taken, [](const summary_entry* e) { return !e->succeeded && !e->status.empty(); });
  if (failed != taken.end()) {
    entry.how = series_entry::outcome::failed;
    entry.rows = read_as((*failed)->rows, (*failed)->reading, joined);
    return entry;
  }
  const auto not_run =
      std::ranges::find_if(taken, [](const summary_entry* e) { return !e->succeeded; });
  if (not_run != taken.end() || !entry.missing.empty()) {
    entry.how = series_entry::outcome::not_run;
    entry.rows = not_run != taken.end() ? read_as((*not_run)->rows, (*not_run)->reading, joined)
                                        : not_run_rows;
    return entry;
  }
  for (const summary_entry* held : taken) entry.rows += read_as(held->rows, held->reading, joined);
  return entry;
}

}  // namespace

exit_status join_summaries(const join_request& request) {
  const std::vector<std::string> list = read_directory_list(request.list_source);
  // No batch runs such a list: no summaries can be of it.
  refuse_repeated_entries(list);
  // Before anything is read of the summaries (one may be the joined one) or
  // written beside the joined one, until the join ends.
  const std::optional<summary_lock> lock = lock_summary(request.output);
  const std::string fingerprint = list_fingerprint(list);
  std::vector<std::vector<summary_entry>> contents;
  for (const std::string& path : request.summaries) {
    auto entries = read_summary(path, joining);
    if (!entries) {
      throw usage_error(std::string(joining) + " the summary " + quoted_shown(path) +
                        ": No such file or directory");
    }
    contents.push_back(std::move(*entries));
  }
  join_counts counts;
  const std::string first_reading = joined_reading(contents);
  const std::optional<series_join> series = series_of_ranges(contents, first_reading);
  const summary_origin whole{
      .list = fingerprint,
      .share = std::string(whole_list_share),
      .reading = series ? with_records_word(first_reading,
                                            record_range{.first = series->ranges.front().first,
                                                         .last = series->ranges.back().last})
                        : first_reading};
  auto held = held_by_name(request.summaries, contents, whole, first_reading, series, counts);

  summary_file joined(request.output.value_or(std::string(standard_output_name)));
  joined.write(summary_header_row);
  const directory_outcome not_run = not_run_outcome();
  // A directory in no summary has rows of the fields the others have
  // (joined_reading names them as the batch does).
  const reading_choice not_read =
      reading_only(sohc_stats_reading(), fields_of_reading(whole.reading));
  std::set<std::string> listed;
  for (const std::string& directory : list) {
    const std::string shown = shown_text(directory);
    listed.insert(shown);
    auto& waiting = held[shown];
    if (series && !waiting.empty()) {
      const series_entry entry = series_rows(waiting, *series, whole.reading,
                                             summary_rows(directory, not_run, not_read, whole));
      for (const record_range& range : entry.missing) {
        tell(shown + ": " + records_reading_word(range) + " in no summary");
      }
      if (!entry.missing.empty()) ++counts.missing;
      switch (entry.how) {
        case series_entry::outcome::succeeded:
          ++counts.succeeded;
          break;
        case series_entry::outcome::failed:
          ++counts.failed;
          break;
        case series_entry::outcome::not_run:
          ++counts.not_run;
          break;
      }
      joined.write(entry.rows);
      continue;
    }
    if (waiting.empty()) {
      tell(shown + ": in no summary");
      ++counts.missing;
      ++counts.not_run;
      joined.write(summary_rows(directory, not_run, not_read, whole));
      continue;
    }
    const held_rows taken = waiting.front();
    waiting.pop_front();
    counts.count(*taken.entry);
    joined.write(taken.entry->rows);
  }
  name_rows_left(held, listed, counts);
  joined.put_in_place();
  tell(counted(list.size(), "directory", "directories") + " from " +
       counted(request.summaries.size(), "summary", "summaries") + ": " +
       std::to_string(counts.succeeded) + " succeeded, " + std::to_string(counts.failed) +
       " failed, " + std::to_string(counts.not_run) + " not run (" +
       std::to_string(counts.missing) + " in no summary)");
  return counts.all_held_once() ? exit_status::success : exit_status::some_directories_failed;
}

}  // namespace sohc::batch
