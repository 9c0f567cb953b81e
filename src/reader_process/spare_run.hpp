// A run's process made ready before its run is asked for, while the owner
// still writes the last run's outputs: forked from the prepared reader, as
// a new run's is, it has used each page of the fields' memory once (the
// first use of a page by a new process is dear on some machines, so it is
// paid here rather than while the run reads), reading, never writing, and
// waits on a socket of its own for its run.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "common/child_process.hpp"
#include "common/descriptor.hpp"
#include "reader_process/run_process.hpp"

namespace sohc {

class spare_run {
 public:
  // A spare that has used `spans` of the shared memory (what the run before
  // wrote, which its run is likely to write again, and clears before it
  // begins); nothing when no process can be started.
  static std::optional<spare_run> prepare(const prepared_reader& reader,
                                          const std::vector<memory_span>& spans);

  // Hands the run to the spare (its request, report socket and directory):
  // its process, or nothing when the spare is gone.
  std::optional<child_process> take(const reader_request& request, const received_message& message);

 private:
  spare_run(child_process process, descriptor hand)
      : process_(std::move(process)), hand_(std::move(hand)) {}

  child_process process_;
  descriptor hand_;
};

}  // namespace sohc
