// A process forked from this one to do one job. It has one owner, who ends
// it (SIGKILL) and reaps it, at the latest when the owner itself ends; it
// never outlives this process (a parent-death signal), and of this
// process's descriptors it keeps only those it is given.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

#include "common/descriptor.hpp"

namespace sohc {

class child_process {
 public:
  // A descriptor of this process that the child holds at `number` (above
  // 2), kept across an exec.
  struct binding {
    int descriptor;
    int number;
  };
  enum class standard_streams { inherited, on_null };
  struct setup {
    // Every other descriptor above 2 is closed in the child.
    std::vector<binding> bindings;
    // Standard input, output and error as they are, or on /dev/null.
    standard_streams streams = standard_streams::inherited;
    // Becomes the child's standard error, when given (after `streams`).
    int standard_error = descriptor::none;
  };
  // What the child runs, its descriptors bound. It must not return: it
  // ends the process itself.
  using body = std::function<void()>;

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
  // A descriptor that becomes readable when the process ends (a pidfd),
  // not open when none can be had.
  descriptor end_watch() const;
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
