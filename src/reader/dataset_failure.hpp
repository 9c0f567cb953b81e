// The one diagnostic line of a dataset failure (which ends the run with
// status 3). The line names the step that failed, as the tool has always
// named it: "<operation>: <detail>: <library text>". The library's text
// comes from the reader process, the only one that loads the library.
#pragma once

#include <string>
#include <string_view>

#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

// The line for `step` with the library's `text`. `path` is the dataset
// (for the open), `dataset_id` the open dataset (for a lookup).
std::string dataset_failure_line(dataset_step step, std::string_view text, const char* path,
                                 int dataset_id);

}  // namespace sohc
