// SIGINT and SIGTERM as news rather than as an end: while one of these is
// alive, the two signals are held back from the process (and from every
// process it starts, which inherit the mask) and arrive on a descriptor the
// batch watches with its workers' pipes. No handler, no global flag.
#pragma once

#include <signal.h>

#include <optional>

#include "common/descriptor.hpp"

namespace sohc::batch {

class stop_signals {
 public:
  // Ends the process with the output failure status when the signals
  // cannot be taken this way.
  stop_signals();
  stop_signals(const stop_signals&) = delete;
  stop_signals& operator=(const stop_signals&) = delete;
  ~stop_signals();

  // Ready to read when a signal has come.
  int watched() const { return watched_.get(); }
  // The signal that has come, if one has (read without waiting).
  std::optional<int> take() const;

 private:
  sigset_t held_{};
  sigset_t before_{};
  sohc::descriptor watched_;
};

}  // namespace sohc::batch
