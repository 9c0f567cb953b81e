// What the end-to-end tests of sohc_batch share: the kinds of directory a
// batch meets, the real sohc_batch run over them, and what it wrote and
// said read back.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "csv_reading.hpp"
#include "summary/summary_columns.hpp"
#include "tool_run.hpp"

namespace sohc {

constexpr const char* summary_name = "summary.csv";
// The summary's header, as its column table names the columns.
inline const std::vector<std::string> summary_header_names = [] {
  std::vector<std::string> names;
  for (const column_definition& column : summary_columns) names.emplace_back(column.name);
  return names;
}();

// The real sohc_batch in `where`, `prepare` run in it just before it starts.
testing::tool_result run_batch(const std::filesystem::path& where,
                               const std::vector<std::string>& arguments,
                               const std::function<void()>& prepare = nullptr);

// A `prepare` that bounds the address space far below what a list read
// without bound takes, far above what a batch and a worker drawing figures
// need (and leaves it unbounded under the sanitizers).
void limit_address_space();

// The kinds of directory a batch meets.
enum class kind {
  complete,
  no_dataset,
  no_data_directory,
  missing_variable,
  damaged_header,
  crashing_reader,
  named_pipe,
  not_there,
  all_points_missing,
  // A directory where the run's first or last dump is to be written.
  first_dump_unwritable,
  last_dump_unwritable,
};

// Makes `dir` a directory of that kind (makes nothing for kind::not_there).
void prepare_directory(const std::filesystem::path& dir, kind what);

// Every file under `dir` with its bytes ("<pipe>" for a named pipe).
std::map<std::string, std::string> contents(const std::filesystem::path& dir);

// The summary's rows of one directory, checked for their shape.
std::vector<testing::csv_row> rows_of(const std::vector<testing::csv_row>& table,
                                      const std::string& directory);

// The lines of `text` but the last, which ends it.
std::vector<std::string> lines_before_the_last(const std::string& text);

// The summary's lines, line ends dropped.
std::vector<std::string> lines_of(const std::string& text);

// The final line's counts, if `text` ends with exactly that one line:
// "sohc_batch: N directories: S succeeded, F failed, T.T s".
struct summary_counts {
  int directories = -1;
  int succeeded = -1;
  int failed = -1;
};
std::optional<summary_counts> summary_line(const std::string& whole);

// Runs the batch in the background (its standard input `input`, or
// /dev/null), stops it with `stop` (SIGTERM unless told) once `ready` says
// so, and says how it ended and what it wrote.
testing::tool_result stopped_batch(const std::filesystem::path& where,
                                   const std::vector<std::string>& arguments,
                                   const std::function<bool(pid_t)>& ready, int input = -1,
                                   int stop = SIGTERM);

// The file a batch writes its summary into while it runs, beside the
// summary's name, if there is one.
std::optional<std::filesystem::path> file_beside(const std::filesystem::path& dir,
                                                 const std::string& summary);

}  // namespace sohc
