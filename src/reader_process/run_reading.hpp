// One run's reading, in the run's own process: confined to the run's files
// first, then the dataset opened and each field read into the shared
// memory, every step reported on the run's socket as it ends, in the order
// the conversation gives (reader_protocol.hpp).
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "reader_process/reader_confinement.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

struct run_plan {
  const reader_request& request;
  // The shared memory: a reader_memory, then the fields (shared_layout).
  reader_memory& memory;
  std::span<std::byte> shared;
  reader_limits limits;
  const call_filter& filter;
};

// The run, in its working directory, its reports going to
// run_report_descriptor. Returns when there is nothing more to do.
void read_run(const run_plan& plan);

}  // namespace sohc
