#include "batch/worker_pool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "batch/directory_worker.hpp"
#include "common/whole_transfers.hpp"

namespace sohc::batch {
namespace {

using clock = std::chrono::steady_clock;

constexpr int status_of_batch_failure = 2;
constexpr int no_descriptor = -1;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "sohc_batch: cannot %s: %s\n", what, std::strerror(errno));
  std::exit(status_of_batch_failure);
}

struct worker {
  pid_t pid = -1;
  int commands = no_descriptor;     // the batch writes jobs here
  int results = no_descriptor;      // and reads successful runs' results here
  int diagnostics = no_descriptor;  // the worker's standard error
  std::optional<std::size_t> job;
  clock::time_point deadline;
  bool timed_out = false;
  std::string diagnostic;
  bool results_ready = false;  // from the last poll
  short diagnostics_ready = 0;
};

void close_descriptor(int& descriptor) {
  if (descriptor != no_descriptor) ::close(descriptor);
  descriptor = no_descriptor;
}

// Closes every descriptor from 3 up but those in `keep`.
void close_all_but(std::array<int, 3> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (const int kept : keep) {
    const auto at = static_cast<unsigned>(kept);
    if (at > from) ::close_range(from, at - 1, 0);
    from = std::max(from, at + 1);
  }
  ::close_range(from, ~0U, 0);
}

std::array<int, 2> new_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) fail("create a worker's pipe");
  return ends;
}

void start_worker(worker& w, int start_directory, bool draw_figures) {
  const auto commands = new_pipe();
  const auto results = new_pipe();
  const auto diagnostics = new_pipe();
  const pid_t batch = ::getpid();
  std::fflush(nullptr);  // nothing buffered may be written twice
  w.pid = ::fork();
  if (w.pid < 0) fail("start a worker");
  if (w.pid == 0) {
    // A worker lives no longer than its batch.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != batch) _exit(EXIT_FAILURE);
    if (::dup2(diagnostics[1], STDERR_FILENO) < 0) _exit(EXIT_FAILURE);
    close_all_but({commands[0], results[1], start_directory});
    serve_directories({commands[0], results[1], start_directory, draw_figures});
  }
  ::close(commands[0]);
  ::close(results[1]);
  ::close(diagnostics[1]);
  ::fcntl(diagnostics[0], F_SETFL, O_NONBLOCK);
  w.commands = commands[1];
  w.results = results[0];
  w.diagnostics = diagnostics[0];
  w.timed_out = false;
  w.diagnostic.clear();
}

void assign(worker& w, std::size_t index, const std::string& directory,
            std::chrono::duration<double> timeout) {
  const job_header header{static_cast<std::uint32_t>(index),
                          static_cast<std::uint32_t>(directory.size())};
  std::string message(reinterpret_cast<const char*>(&header), sizeof header);
  message += directory;
  w.job = index;
  w.deadline = clock::now() + std::chrono::duration_cast<clock::duration>(timeout);
  // A worker that is gone is found out by its result pipe.
  write_all(w.commands, message.data(), message.size());
}

// Takes whatever the worker's standard error holds now (nothing once its
// end has been seen).
void drain_diagnostics(worker& w) {
  if (w.diagnostics == no_descriptor) return;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t n = ::read(w.diagnostics, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    w.diagnostic.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

std::string without_last_newline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The worker has ended (its result pipe says so): what its run came to.
directory_outcome outcome_of_ended_worker(worker& w) {
  int wait_status = 0;
  while (::waitpid(w.pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  w.pid = -1;
  drain_diagnostics(w);
  directory_outcome outcome;
  outcome.diagnostic = without_last_newline(std::move(w.diagnostic));
  if (w.timed_out) {
    outcome.how = directory_outcome::ending::timed_out;
  } else if (WIFSIGNALED(wait_status)) {
    outcome.how = directory_outcome::ending::signalled;
    outcome.code = WTERMSIG(wait_status);
  } else {
    outcome.code = WEXITSTATUS(wait_status);
  }
  close_descriptor(w.commands);
  close_descriptor(w.results);
  close_descriptor(w.diagnostics);
  return outcome;
}

// A complete result, or nothing when the pipe has ended.
std::optional<run_result> read_result(int results) {
  run_result result{};
  if (!read_exactly(results, &result, sizeof result)) return std::nullopt;
  return result;
}

// The worker's results pipe has something: a successful run's result, or
// the end of the worker.
directory_outcome outcome_of_answer(worker& w, std::size_t index) {
  const auto result = read_result(w.results);
  if (!result || result->index != index) {
    // A result that is not this job's is a worker gone astray.
    if (result) ::kill(w.pid, SIGKILL);
    return outcome_of_ended_worker(w);
  }
  directory_outcome outcome;
  outcome.statistics = result->statistics;
  drain_diagnostics(w);
  outcome.diagnostic = without_last_newline(std::move(w.diagnostic));
  w.diagnostic.clear();
  return outcome;
}

int milliseconds_until(clock::time_point when, clock::time_point now) {
  if (when <= now) return 0;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::min<long long>(wait, 1'000'000));
}

// The batch's workers over one list: who runs what, and until when.
class pool {
 public:
  pool(const std::vector<std::string>& directories, const pool_settings& settings,
       const std::function<void(std::size_t, directory_outcome&&)>& on_done)
      : directories_(directories),
        settings_(settings),
        on_done_(on_done),
        start_directory_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)),
        workers_(std::max<std::size_t>(1, std::min(settings.workers, directories.size()))) {
    if (start_directory_ < 0) fail("open the working directory");
  }
  pool(const pool&) = delete;
  pool& operator=(const pool&) = delete;

  ~pool() {
    // No more work: each worker ends when its command pipe does.
    for (worker& w : workers_) {
      close_descriptor(w.commands);
      if (w.pid > 0) {
        while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }
      close_descriptor(w.results);
      close_descriptor(w.diagnostics);
    }
    ::close(start_directory_);
  }

  void run(const std::function<void()>& on_tick) {
    for (worker& w : workers_) give_next_job(w);
    clock::time_point next_tick = clock::now() + settings_.tick;
    while (ended_ < directories_.size()) {
      wait_for_news(next_tick);
      for (worker& w : workers_) take_news(w);
      const clock::time_point now = clock::now();
      end_overdue_runs(now);
      if (now >= next_tick) {
        on_tick();
        next_tick = now + settings_.tick;
      }
    }
  }

 private:
  void give_next_job(worker& w) {
    if (next_ >= directories_.size()) return;
    if (w.pid < 0) start_worker(w, start_directory_, settings_.draw_figures);
    assign(w, next_, directories_[next_], settings_.timeout);
    ++next_;
  }

  // Waits until a busy worker's pipe has something, a run's time is up or
  // it is time for a tick; notes in each worker what its pipes show (before
  // any worker is replaced: a new worker's pipes may reuse the numbers).
  void wait_for_news(clock::time_point next_tick) {
    watched_.clear();
    owners_.clear();
    clock::time_point wake = next_tick;
    for (worker& w : workers_) {
      if (!w.job) continue;
      watched_.push_back({w.results, POLLIN, 0});
      owners_.push_back(&w);
      if (w.diagnostics != no_descriptor) {
        watched_.push_back({w.diagnostics, POLLIN, 0});
        owners_.push_back(&w);
      }
      if (!w.timed_out) wake = std::min(wake, w.deadline);
    }
    const int ready =
        ::poll(watched_.data(), watched_.size(), milliseconds_until(wake, clock::now()));
    if (ready < 0 && errno != EINTR) fail("wait for the workers");
    for (std::size_t k = 0; ready > 0 && k < watched_.size(); ++k) {
      worker& w = *owners_[k];
      if (watched_[k].fd == w.results) {
        w.results_ready = watched_[k].revents != 0;
      } else {
        w.diagnostics_ready = watched_[k].revents;
      }
    }
  }

  // Takes in what the worker's pipes hold; a run that has ended is
  // reported and the worker (or its successor) gets the next directory.
  void take_news(worker& w) {
    if (w.diagnostics_ready != 0) {
      drain_diagnostics(w);
      // Standard error may end before the results pipe shows the end.
      if ((w.diagnostics_ready & POLLHUP) != 0) close_descriptor(w.diagnostics);
      w.diagnostics_ready = 0;
    }
    if (!w.results_ready) return;
    w.results_ready = false;
    const std::size_t index = *w.job;
    w.job.reset();
    ++ended_;
    on_done_(index, outcome_of_answer(w, index));
    give_next_job(w);
  }

  // A run over its time is killed with its worker (its reader follows);
  // the end shows on the results pipe like any other.
  void end_overdue_runs(clock::time_point now) {
    for (worker& w : workers_) {
      if (w.job && !w.timed_out && now >= w.deadline) {
        w.timed_out = true;
        ::kill(w.pid, SIGKILL);
      }
    }
  }

  const std::vector<std::string>& directories_;
  const pool_settings& settings_;
  const std::function<void(std::size_t, directory_outcome&&)>& on_done_;
  int start_directory_;
  std::vector<worker> workers_;
  std::size_t next_ = 0;
  std::size_t ended_ = 0;
  std::vector<pollfd> watched_;
  std::vector<worker*> owners_;
};

}  // namespace

void run_directories(const std::vector<std::string>& directories, const pool_settings& settings,
                     const std::function<void(std::size_t, directory_outcome&&)>& on_done,
                     const std::function<void()>& on_tick) {
  pool(directories, settings, on_done).run(on_tick);
}

}  // namespace sohc::batch
