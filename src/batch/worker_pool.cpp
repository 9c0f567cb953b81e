#include "batch/worker_pool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "batch/directory_worker.hpp"
#include "batch/standard_streams.hpp"
#include "batch/stop_signals.hpp"
#include "batch/worker_messages.hpp"
#include "common/child_process.hpp"
#include "common/diagnostic.hpp"
#include "common/messages.hpp"
#include "common/running_clock.hpp"

namespace sohc::batch {
namespace {

// A run's --timeout is on the time the batch ran: a stop of its process
// group (a suspended job) does not count against it.
using clock = running_clock;

[[noreturn]] void fail(const char* what) {
  end_with(exit_status::output_failure, cannot_line(batch_program, what, errno));
}

// A directory given to a worker.
struct given_job {
  std::size_t index;                   // its place in the list
  std::optional<dataset_stamp> stamp;  // its dataset when it was given
  std::string dataset;                 // its name in the directory read in
};

struct worker {
  std::optional<child_process> process;
  descriptor commands;     // the batch sends jobs here
  descriptor results;      // and reads successful runs' results here
  descriptor diagnostics;  // the worker's standard error
  // The jobs given, the one answered next first (a worker taking one ahead
  // holds a second, whose run it begins while the first's outputs are
  // written).
  std::deque<given_job> jobs;
  // A series' records read so far, as the first job's worker told them.
  std::vector<directory_outcome::record_read> records;
  clock::time_point deadline;  // the first job's
  bool timed_out = false;
  std::string diagnostic;
  bool results_ready = false;  // from the last poll
  short diagnostics_ready = 0;
};

pipe_ends new_pipe() {
  auto ends = make_pipe();
  if (!ends) fail("create a worker's pipe");
  return std::move(*ends);
}

void start_worker(worker& w, int start_directory, const pool_settings& settings) {
  pipe_ends jobs = new_pipe();
  pipe_ends results = new_pipe();
  pipe_ends diagnostics = new_pipe();
  const child_process::setup plan{
      .bindings = {{.descriptor = jobs.read.get(), .number = worker_jobs_descriptor},
                   {.descriptor = results.write.get(), .number = worker_results_descriptor},
                   {.descriptor = start_directory, .number = worker_start_directory_descriptor}},
      .streams = child_process::standard_streams::inherited,
      .standard_error = diagnostics.write.get()};
  w.process = child_process::start(plan, [&] {
    settings.worker();
    // The batch has no more work: nothing of the libraries needs an ending.
    _exit(EXIT_SUCCESS);
  });
  if (!w.process) fail("start a worker");
  ::fcntl(diagnostics.read.get(), F_SETFL, O_NONBLOCK);
  w.commands = std::move(jobs.write);
  w.results = std::move(results.read);
  w.diagnostics = std::move(diagnostics.read);
  w.timed_out = false;
  w.diagnostic.clear();
}

// Sends the job; false when the directory's name is too long for a job.
bool assign(const worker& w, std::size_t index, const std::string& directory, entry_kind kind) {
  const directory_job job{.index = static_cast<std::uint32_t>(index), .kind = kind};
  std::string payload(reinterpret_cast<const char*>(&job), sizeof job);
  payload += directory;
  if (payload.size() > largest_payload) return false;
  // A worker that is gone is found out by its result pipe.
  send_message(w.commands.get(), worker_message::run_directory,
               std::as_bytes(std::span(payload.data(), payload.size())));
  return true;
}

// The outcome of a directory whose name no system call takes.
directory_outcome name_too_long(const std::string& directory) {
  directory_outcome outcome;
  outcome.code = code_of(exit_status::output_failure);
  outcome.diagnostic = cannot_line(batch_program, "enter " + quoted(directory), ENAMETOOLONG);
  return outcome;
}

// Takes whatever the worker's standard error holds now (nothing once its
// end has been seen).
void drain_diagnostics(worker& w) {
  if (!w.diagnostics.is_open()) return;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t n = ::read(w.diagnostics.get(), chunk.data(), chunk.size());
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
  const int wait_status = w.process->wait();
  w.process.reset();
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
  w.commands.reset();
  w.results.reset();
  w.diagnostics.reset();
  return outcome;
}

// A worker ended for its time whose last answer came all the same: its
// end is waited for, and its pipes closed.
void retire(worker& w) {
  w.process->wait();
  w.process.reset();
  w.commands.reset();
  w.results.reset();
  w.diagnostics.reset();
}

// What a worker has written on its standard error when it answers: the
// answered run's, where it takes one job at a time (a figure's warnings);
// where it takes one ahead, it may already be the next run's, written as
// the worker ended in it: such a worker writes there only as it ends.
std::string written_before_answer(worker& w, jobs_given jobs) {
  if (jobs == jobs_given::one_ahead) return {};
  drain_diagnostics(w);
  std::string written = std::move(w.diagnostic);
  w.diagnostic.clear();
  return written;
}

// A run that failed and left its worker serving: ended as the worker's end
// would have ended it, its line after whatever it wrote before.
directory_outcome outcome_of_failure(worker& w, const directory_failure& failure,
                                     std::string_view line, jobs_given jobs) {
  directory_outcome outcome;
  outcome.code = failure.status;
  std::string written = written_before_answer(w, jobs);
  written += line;
  outcome.diagnostic = std::move(written);
  return outcome;
}

directory_outcome::record_read record_of(const directory_result& result) {
  directory_outcome::record_read read{.record = result.record,
                                      .statistics = result.statistics,
                                      .weighted = result.weighted,
                                      .readings = {}};
  for (std::size_t k = 0; k < field_count; ++k) {
    const field_reading& reading = result.readings[k];
    read.readings[k] = {.extent = reading.extent,
                        .notes = reading.notes,
                        .units = std::string(reading.units.whole().value_or("")),
                        .date = std::string(reading.date.printable().value_or("")),
                        .level_value = reading.level_value,
                        .level_units = std::string(reading.level_units.whole().value_or(""))};
  }
  return read;
}

// The dataset's stamp an answer's outcome holds: the worker's, where it
// took one as the run began, else the batch's, taken as it gave the job.
std::optional<dataset_stamp> stamp_told(const begun_stamp& begun,
                                        const std::optional<dataset_stamp>& given) {
  switch (begun.state) {
    case begun_stamp::taken::stamped:
      return dataset_stamp{.bytes = begun.bytes,
                           .modified = std::string(begun.modified.whole().value_or(""))};
    case begun_stamp::taken::no_file:
      return std::nullopt;
    case begun_stamp::taken::not_taken:
      break;
  }
  return given;
}

// What the worker's results pipe has: a successful run's result, a failed
// run's status and line, or the end of the worker; or a series' record,
// kept for its run's end (none: the run goes on).
std::optional<directory_outcome> outcome_of_answer(worker& w, const given_job& job,
                                                   jobs_given jobs) {
  const std::size_t index = job.index;
  received_message message;
  std::optional<directory_result> result;
  if (receive_message(w.results.get(), message)) {
    if (message.is(worker_message::directory_failed)) {
      const auto failure = message.head<directory_failure>();
      if (failure && failure->index == index) {
        w.records.clear();
        directory_outcome outcome =
            outcome_of_failure(w, *failure, message.text(sizeof *failure), jobs);
        outcome.stamp = stamp_told(failure->dataset, job.stamp);
        return outcome;
      }
    } else if (message.is(worker_message::directory_succeeded) ||
               message.is(worker_message::record_read)) {
      result = message.value<directory_result>();
    }
  }
  // Each record of a series comes once, in order.
  const bool in_order =
      result && (w.records.empty() || result->record == w.records.back().record + 1);
  if (!result || result->index != index || !in_order) {
    // An answer that is not this job's is a worker gone astray.
    w.records.clear();
    w.process->kill();
    directory_outcome outcome = outcome_of_ended_worker(w);
    outcome.stamp = job.stamp;
    return outcome;
  }
  w.records.push_back(record_of(*result));
  if (message.is(worker_message::record_read)) return std::nullopt;
  directory_outcome outcome;
  outcome.records = std::move(w.records);
  w.records.clear();
  outcome.description = result->description;
  const std::size_t stamps = std::min<std::size_t>(result->stamp_count, result->stamps.size());
  outcome.files_read.assign(result->stamps.begin(),
                            result->stamps.begin() + static_cast<std::ptrdiff_t>(stamps));
  outcome.diagnostic = without_last_newline(written_before_answer(w, jobs));
  outcome.stamp = stamp_told(result->dataset, job.stamp);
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
  pool(const std::vector<std::string>& directories, const std::vector<std::size_t>& order,
       const pool_settings& settings,
       const std::function<void(std::size_t, directory_outcome&&)>& on_done)
      : directories_(directories),
        order_(order),
        settings_(settings),
        on_done_(on_done),
        start_directory_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)),
        workers_(std::max<std::size_t>(1, std::min(settings.workers, order.size()))) {
    if (!start_directory_.is_open()) fail("open the working directory");
  }
  pool(const pool&) = delete;
  pool& operator=(const pool&) = delete;

  ~pool() {
    // No more work: each worker ends when its command pipe does.
    for (worker& w : workers_) {
      w.commands.reset();
      if (w.process) w.process->wait();
    }
  }

  std::optional<int> run(const std::function<void()>& on_tick) {
    // Every worker has a directory before any holds one ahead.
    for (worker& w : workers_) give_jobs(w, 1);
    for (worker& w : workers_) give_jobs(w, jobs_held());
    clock::time_point next_tick = clock_.now() + settings_.tick;
    while (ended_ < order_.size()) {
      wait_for_news(next_tick);
      if (stopped_) {
        end_runs_under_way();
        return stopped_;
      }
      for (worker& w : workers_) take_news(w);
      const clock::time_point now = clock_.now();
      end_overdue_runs(now);
      if (now >= next_tick) {
        on_tick();
        next_tick = now + settings_.tick;
      }
    }
    return std::nullopt;
  }

 private:
  // The jobs a worker holds at most.
  std::size_t jobs_held() const { return settings_.jobs == jobs_given::one_ahead ? 2 : 1; }

  // The next directory to give: one given back first.
  std::optional<std::size_t> next_directory() {
    if (!given_back_.empty()) {
      const std::size_t index = given_back_.front();
      given_back_.pop_front();
      return index;
    }
    if (next_ < order_.size()) return order_[next_++];
    return std::nullopt;
  }

  // A job's run is timed from when it is the one its worker answers next.
  void start_the_clock(worker& w) {
    w.deadline = clock_.now() + std::chrono::duration_cast<clock::duration>(settings_.timeout);
  }

  // Gives the worker directories until it holds `held`.
  void give_jobs(worker& w, std::size_t held) {
    while (w.jobs.size() < held) {
      const std::optional<std::size_t> index = next_directory();
      if (!index) return;
      if (!w.process) start_worker(w, start_directory_.get(), settings_);
      const entry_location location =
          location_of(start_directory_.get(), directories_[*index], settings_.dataset);
      // Taken before the run can begin.
      given_job job{.index = *index,
                    .stamp = stamp_of(start_directory_.get(), dataset_path(location)),
                    .dataset = location.dataset};
      if (!assign(w, *index, directories_[*index], location.kind)) {
        ++ended_;
        on_done_(*index, name_too_long(directories_[*index]));
        continue;
      }
      if (w.jobs.empty()) start_the_clock(w);
      w.jobs.push_back(std::move(job));
    }
  }

  // A worker that has ended leaves the jobs it held beyond the one it
  // answered to the next worker, first: their runs had not been answered,
  // and the worker wrote nothing of them.
  void give_back_jobs(worker& w) {
    for (auto job = w.jobs.rbegin(); job != w.jobs.rend(); ++job) {
      given_back_.push_front(job->index);
    }
    w.jobs.clear();
  }

  // The batch is stopped: the runs under way end with their workers (what
  // they wrote stays as a failed run leaves it) and are not reported.
  void end_runs_under_way() {
    for (worker& w : workers_) {
      if (!w.process) continue;
      w.process->kill();
      w.process->wait();
      w.process.reset();
      w.jobs.clear();
    }
  }

  // Waits until a busy worker's pipe has something, a run's time is up or
  // it is time for a tick; notes in each worker what its pipes show (before
  // any worker is replaced: a new worker's pipes may reuse the numbers).
  void wait_for_news(clock::time_point next_tick) {
    watched_.clear();
    owners_.clear();
    clock::time_point wake = next_tick;
    for (worker& w : workers_) {
      if (w.jobs.empty()) continue;
      watched_.push_back({w.results.get(), POLLIN, 0});
      owners_.push_back(&w);
      if (w.diagnostics.is_open()) {
        watched_.push_back({w.diagnostics.get(), POLLIN, 0});
        owners_.push_back(&w);
      }
      if (!w.timed_out) wake = std::min(wake, w.deadline);
    }
    const std::size_t stop_at = watched_.size();
    if (settings_.stop != nullptr) watched_.push_back({settings_.stop->watched(), POLLIN, 0});
    // A stream waiting for its reader wakes the batch when it has room,
    // never holds it.
    if (settings_.streams != nullptr) settings_.streams->watch(watched_);
    // Woken at least every longest_wait, so that the clock sees a stop.
    const clock::time_point now = clock_.now();
    const int ready = ::poll(watched_.data(), watched_.size(),
                             milliseconds_until(std::min(wake, now + clock::longest_wait), now));
    if (ready < 0 && errno != EINTR) fail("wait for the workers");
    if (settings_.stop != nullptr && ready > 0 && watched_[stop_at].revents != 0) {
      stopped_ = settings_.stop->take();
    }
    if (settings_.streams != nullptr) settings_.streams->write_what_fits();
    for (std::size_t k = 0; ready > 0 && k < owners_.size(); ++k) {
      worker& w = *owners_[k];
      if (watched_[k].fd == w.results.get()) {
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
      if ((w.diagnostics_ready & POLLHUP) != 0) w.diagnostics.reset();
      w.diagnostics_ready = 0;
    }
    if (!w.results_ready) return;
    w.results_ready = false;
    const std::size_t index = w.jobs.front().index;
    std::optional<directory_outcome> answer = outcome_of_answer(w, w.jobs.front(), settings_.jobs);
    if (!answer) return;
    directory_outcome outcome = std::move(*answer);
    given_job job = std::move(w.jobs.front());
    w.jobs.pop_front();
    ++ended_;
    // Killed for its time as its answer was on the way: it is gone, and
    // the next directory goes to a new worker.
    if (w.timed_out && w.process) retire(w);
    if (!w.process) give_back_jobs(w);
    if (!w.jobs.empty()) start_the_clock(w);
    outcome.dataset = std::move(job.dataset);
    on_done_(index, std::move(outcome));
    give_jobs(w, jobs_held());
  }

  // A run over its time is killed with its worker (its reader follows);
  // the end shows on the results pipe like any other.
  void end_overdue_runs(clock::time_point now) {
    for (worker& w : workers_) {
      if (!w.jobs.empty() && !w.timed_out && now >= w.deadline) {
        w.timed_out = true;
        w.process->kill();
      }
    }
  }

  const std::vector<std::string>& directories_;
  const std::vector<std::size_t>& order_;
  const pool_settings& settings_;
  const std::function<void(std::size_t, directory_outcome&&)>& on_done_;
  descriptor start_directory_;
  std::vector<worker> workers_;
  std::size_t next_ = 0;
  std::deque<std::size_t> given_back_;
  std::size_t ended_ = 0;
  std::vector<pollfd> watched_;
  std::vector<worker*> owners_;
  std::optional<int> stopped_;
  clock clock_;
};

}  // namespace

std::optional<int> run_directories(
    const std::vector<std::string>& directories, const std::vector<std::size_t>& order,
    const pool_settings& settings,
    const std::function<void(std::size_t, directory_outcome&&)>& on_done,
    const std::function<void()>& on_tick) {
  return pool(directories, order, settings, on_done).run(on_tick);
}

}  // namespace sohc::batch
