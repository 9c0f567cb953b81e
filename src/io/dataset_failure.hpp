// The one diagnostic line of a dataset failure, and the end of the run with
// status 3. The line names the step that failed, as the tool has always
// named it: "<operation>: <detail>: <library text>".
#pragma once

namespace sohc {

enum class dataset_step { open, lookup, read };

// Writes the line for `step` with the library's text of `status`, flushes
// it and ends the process with the dataset failure status. `path` is the
// dataset (for the open), `dataset_id` the open dataset (for a lookup).
[[noreturn]] void report_dataset_failure(dataset_step step, int status, const char* path,
                                         int dataset_id);

}  // namespace sohc
