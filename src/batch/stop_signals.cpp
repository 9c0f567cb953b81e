/*
 * Holds back SIGINT and SIGTERM and lets the batch read them from a descriptor, when it chooses
 * to. The constructor sets this up or ends the process, and the destructor puts the earlier signal
 * mask back.
 */
#include "batch/stop_signals.hpp"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "batch/directory_worker.hpp"
#include "common/diagnostic.hpp"

namespace sohc::batch {
namespace {

// Descriptors 0 to 2 may be closed when the batch starts, before they are
// held open on /dev/null: the signals' descriptor must not take one.
constexpr int lowest_own_descriptor = 3;

}  // namespace

stop_signals::stop_signals() {
  sigemptyset(&held_);
  sigaddset(&held_, SIGINT);
  sigaddset(&held_, SIGTERM);
  // Blocked before the descriptor exists: an unblocked signal would be delivered in the usual way
  // instead of waiting to be read.
  if (::sigprocmask(SIG_BLOCK, &held_, &before_) != 0) {
    end_with(exit_status::output_failure, cannot_line(batch_program, "hold back signals", errno));
  }
  watched_.reset(::signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK));
  if (watched_.is_open() && watched_.get() < lowest_own_descriptor) {
    // The duplicate shares the open description, so it stays non-blocking.
    watched_.reset(::fcntl(watched_.get(), F_DUPFD_CLOEXEC, lowest_own_descriptor));
  }
  if (!watched_.is_open()) {
    end_with(exit_status::output_failure, cannot_line(batch_program, "watch for signals", errno));
  }
}

stop_signals::~stop_signals() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

std::optional<int> stop_signals::take() const {
  signalfd_siginfo info{};
  // Takes one pending signal off; with none pending the read fails at once and the answer is
  // empty.
  if (::read(watched_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
    return std::nullopt;
  }
  return static_cast<int>(info.ssi_signo);
}

void stop_signals::end_if_stopped() const {
  const std::optional<int> signal = take();
  if (!signal) return;
  // Only two signals are held, so one that is not SIGINT is SIGTERM.
  const bool interrupted = *signal == SIGINT;
  end_with(interrupted ? exit_status::interrupted : exit_status::terminated,
           std::string(batch_program) + ": interrupted by " + (interrupted ? "SIGINT" : "SIGTERM") +
               " before any run: nothing run, no summary written");
}

}  // namespace sohc::batch
