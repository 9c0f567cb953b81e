// SIGINT and SIGTERM as news rather than as an end: while one of these is
// alive, the two signals are held back from the process (and from every
// process it starts, which inherit the mask) and arrive on a descriptor the
// batch watches with its workers' pipes. No handler, no global flag.
//
// The batch makes one as its first step, so that no signal is lost while it
// reads its list and the summary it resumes from: those readings ask it
// between their steps (end_if_stopped), the runs watch it. Signals held
// back are never discarded, also where the process was started with them
// ignored: a batch is stopped, never ended without a word.
#pragma once

#include <signal.h>

#include <cstddef>
#include <optional>

#include "common/descriptor.hpp"

namespace sohc::batch {

// How often a long reading (a list of millions, a large summary) asks
// whether a signal has come: every so many lines, rows or entries.
inline constexpr std::size_t steps_between_stop_checks = 1024;

class stop_signals {
 public:
  // Ends the process with the output failure status when the signals
  // cannot be taken this way.
  stop_signals();
  stop_signals(const stop_signals&) = delete;
  stop_signals& operator=(const stop_signals&) = delete;
  // Gives the signals back as they were: one that has come and not been
  // taken is then delivered.
  ~stop_signals();

  // Ready to read when a signal has come.
  int watched() const { return watched_.get(); }
  // The signal that has come, if one has (read without waiting).
  std::optional<int> take() const;
  // Before the runs, nothing written yet: ends the process as a stopped
  // batch ends (130 for SIGINT, 143 for SIGTERM), with its line, when a
  // signal has come.
  void end_if_stopped() const;

 private:
  sigset_t held_{};
  sigset_t before_{};
  sohc::descriptor watched_;
};

}  // namespace sohc::batch
