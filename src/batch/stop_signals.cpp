/*
 * Blocks the two signals and reads them from a signalfd, so that they come as data and interrupt
 * nothing. Blocking precedes the descriptor, since an unblocked signal would still take its usual
 * action.
 */
#include "batch/stop_signals.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "batch/directory_worker.hpp"
#include "common/diagnostic.hpp"

namespace sohc::batch {

stop_signals::stop_signals() {
  sigemptyset(&held_);
  sigaddset(&held_, SIGINT);
  sigaddset(&held_, SIGTERM);
  if (::sigprocmask(SIG_BLOCK, &held_, &before_) != 0) {
    end_with(exit_status::output_failure, cannot_line(batch_program, "hold back signals", errno));
  }
  watched_.reset(::signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!watched_.is_open()) {
    end_with(exit_status::output_failure, cannot_line(batch_program, "watch for signals", errno));
  }
}

// A signal still pending, not read by take, is delivered once the restored mask lets it through.
stop_signals::~stop_signals() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

std::optional<int> stop_signals::take() const {
  signalfd_siginfo info{};
  if (::read(watched_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
    return std::nullopt;
  }
  return static_cast<int>(info.ssi_signo);
}

}  // namespace sohc::batch
