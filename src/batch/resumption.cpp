#include "batch/resumption.hpp"

#include <fcntl.h>

#include <deque>

#include "batch/directory_worker.hpp"
#include "batch/printable_text.hpp"
#include "batch/summary_reading.hpp"
#include "common/descriptor.hpp"
#include "run/field_table.hpp"
#include "run/summary_columns.hpp"

namespace sohc::batch {

kept_rows rows_to_keep(const batch_request& request) {
  kept_rows kept;
  if (!request.resume) return kept;
  auto entries = read_summary(*request.summary_path, "cannot resume from");
  if (!entries) return kept;
  // A directory named twice in the list takes its entries in their order.
  std::map<std::string, std::deque<summary_entry*>> by_name;
  for (summary_entry& entry : *entries) by_name[entry.directory].push_back(&entry);
  const descriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t index = 0; index < request.directories.size(); ++index) {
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
    const auto stamp = stamp_of(here.get(), request.directories[index], dataset_file_name);
    if (entry.success && stamp && *stamp == *entry.success) kept.rows.emplace(index, entry.rows);
  }
  return kept;
}

}  // namespace sohc::batch
