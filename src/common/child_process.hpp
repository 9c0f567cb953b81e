// A process forked from this one to do one job. It has one owner, who ends
// it (SIGKILL) and reaps it, at the latest when the owner itself ends; it
// never outlives this process (a parent-death signal), and of this
// process's descriptors it keeps only those it is given.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/descriptor.hpp"

namespace sohc {

class child_process {
 public:
  struct setup {
    // Kept in the child, moved to 3, 4, ... in this order (and kept
    // across an exec); every other descriptor above 2 is closed.
    std::vector<int> descriptors;
    // Becomes the child's standard error, when given.
    int standard_error = descriptor::none;
    // Standard input, output and error on /dev/null (before standard_error).
    bool silent = false;
  };
  // What the child runs, given the new numbers of setup.descriptors. It
  // must not return: it ends the process itself.
  using body = std::function<void(std::span<const int> descriptors)>;

  // Forks and sets the child up; nothing (errno set) when no process can
  // be started.
  static std::optional<child_process> start(const setup& plan, const body& run);

  child_process(child_process&& other) noexcept;
  child_process& operator=(child_process&& other) noexcept;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  ~child_process();

  pid_t pid() const { return pid_; }
  // Whether it has not been reaped yet.
  bool running() const { return pid_ > 0; }
  // Sends SIGKILL; reaping it is still wait()'s.
  void kill() const;
  // Waits for its end and reaps it; its wait status (as waitpid gives it),
  // also when called again.
  int wait();

 private:
  explicit child_process(pid_t pid) : pid_(pid) {}
  void end() noexcept;

  pid_t pid_ = -1;
  int wait_status_ = 0;
};

}  // namespace sohc
