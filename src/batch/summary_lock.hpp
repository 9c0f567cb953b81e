// One writer for a summary. Two batches (two blocks of a job array, a batch
// and a join) writing one summary would each put theirs in its place, the
// last one's rows only, both saying they succeeded; a batch resuming from a
// summary another is writing would read rows that are about to change. So a
// batch holds a lock on a file beside its summary for its whole life, from
// before it reads the summary or writes anything beside it to its end.
//
// The lock is flock(2) on SUMMARY.lock (an empty file, created when not
// there): a lock on the summary itself would go with the file the summary
// replaces, and one on its directory would keep the tasks of an array from
// writing their summaries side by side. The system drops it when the batch
// ends, however it ends. The file stays: removed, a batch could lock the
// file a second batch has just removed while a third locks a new one.
#pragma once

#include <optional>
#include <string>

#include "common/descriptor.hpp"

namespace sohc::batch {

// "runs.csv.lock", beside "runs.csv".
std::string lock_file_name(const std::string& summary_path);

class summary_lock {
 public:
  // Takes the lock of the summary at `summary_path` (a file, not standard
  // output), or ends the process with the output failure status: at once,
  // touching nothing, when another batch holds it; when it cannot be taken.
  explicit summary_lock(const std::string& summary_path);

 private:
  descriptor held_;
};

// The lock of the summary a batch or a join writes, when it writes one to a
// file (none for standard output, which no other batch can replace); once
// it is held, the files that killed batches left beside the summary are
// removed.
std::optional<summary_lock> lock_summary(const std::optional<std::string>& summary_path);

}  // namespace sohc::batch
