// The time a process has spent running: the steady clock, less every
// stretch in which the process was stopped (a job suspended by its
// scheduler, a process group stopped at a terminal). A bound on how long
// something may take is a bound on running time: what waited while the
// process was stopped did not keep it waiting.
//
// A stop shows as a gap between two looks at the clock far longer than any
// wait of the process takes: every wait timed by this clock waits at most
// longest_wait before it looks again, and a gap beyond that by more than
// the slack is taken for a stop. (A process busy for longer than that
// between two looks has its bounds lengthened as well: never shortened.)
#pragma once

#include <chrono>

namespace sohc {

class running_clock {
 public:
  using steady = std::chrono::steady_clock;
  using duration = steady::duration;
  using time_point = steady::time_point;

  static constexpr duration longest_wait = std::chrono::milliseconds(250);

  // The steady clock's time less every stop seen so far.
  time_point now();
  // The time stopped so far.
  duration stopped() const { return stopped_; }

 private:
  static constexpr duration slack = std::chrono::milliseconds(750);

  time_point last_look_ = steady::now();
  duration stopped_{};
};

}  // namespace sohc
