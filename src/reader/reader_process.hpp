// The reader process's side: what it does between its start and its end.
#pragma once

#include "common/descriptor.hpp"
#include "reader/field_reader.hpp"

namespace sohc {

// Confines the process, then reads the dataset in the working directory
// into `memory` and reports each step on `reports`. A reader with a
// `commands` descriptor closes a dataset it has read wholly and waits
// there for the next run's directory; after a failure no run follows.
// Ends the process.
[[noreturn]] void serve_reads(const reader_request& request, reader_memory& memory, int reports,
                              int commands);

}  // namespace sohc
