// The batch's pool of workers against fake workers (started through the
// pool's settings): each directory's outcome comes back under its own place
// in the list whatever order the runs end in; a run past its time is ended
// as timed out and a failed one with its status and line, and a new worker
// takes the next directory after either; a worker is kept while its runs
// succeed.
#include "batch/worker_pool.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "batch/worker_messages.hpp"
#include "common/descriptor.hpp"
#include "common/messages.hpp"
#include "common/whole_transfers.hpp"
#include "scratch_dir.hpp"

namespace sohc::batch {
namespace {

// The answer to `job` of a run that ended as it was killed for its time:
// sent by a process of the worker's own once the worker is gone, while
// the worker waits for ever; it reaches the batch after the batch has
// ended the worker, as an answer on its way at the deadline does.
[[noreturn]] void answer_once_killed(const directory_job& job, bool succeeded) {
  const pid_t worker = ::getpid();
  if (::fork() == 0) {
    const descriptor gone(static_cast<int>(::syscall(SYS_pidfd_open, worker, 0)));
    pollfd watched{gone.get(), POLLIN, 0};
    while (gone.is_open() && ::poll(&watched, 1, -1) < 0) {
    }
    if (succeeded) {
      const directory_result result{.index = job.index,
                                    .record = 0,
                                    .statistics = {},
                                    .readings = {},
                                    .description = {},
                                    .stamps = {},
                                    .stamp_count = 0,
                                    .weighted = std::nullopt,
                                    .dataset = {}};
      send_value(worker_results_descriptor, worker_message::directory_succeeded, result);
    } else {
      const directory_failure failure{.index = job.index, .status = 3, .dataset = {}};
      std::string payload(reinterpret_cast<const char*>(&failure), sizeof failure);
      payload += "the late run's line";
      send_message(worker_results_descriptor, worker_message::directory_failed,
                   std::as_bytes(std::span(payload.data(), payload.size())));
    }
    _exit(0);
  }
  for (;;) ::pause();
}

// A worker that does what each directory's name says: "ok" answers with a
// result whose statistics carry the directory's place in the list (after
// waiting longer for earlier places, so runs end out of order), "hang"
// never answers, "fail" writes a line and ends with status 3, "late ok"
// and "late fail" answer only once the batch has ended the worker for its
// time, "ahead" answers as "ok" does if the batch has given it the next
// job by then (waiting for it a while), else with -1. It adds a byte to
// the file `starts` as it starts.
[[noreturn]] void serve_fake_directories(const std::string& starts) {
  const descriptor noted(::open(starts.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!noted.is_open() || !write_all(noted.get(), "s", 1)) _exit(1);
  received_message message;
  while (receive_message(worker_jobs_descriptor, message) &&
         message.is(worker_message::run_directory)) {
    const auto job = message.head<directory_job>();
    const std::string_view name = message.text(sizeof *job);
    if (name == "hang") {
      for (;;) ::pause();
    }
    if (name == "fail") {
      write_all(STDERR_FILENO, "the run's line\n", 15);
      _exit(3);
    }
    if (name == "late ok" || name == "late fail") answer_once_killed(*job, name == "late ok");
    bool next_given = true;
    if (name == "ahead") {
      pollfd watched{worker_jobs_descriptor, POLLIN, 0};
      next_given = ::poll(&watched, 1, 200) == 1;
    }
    ::usleep(static_cast<useconds_t>((8 - job->index % 8) * 2000));
    directory_result result{.index = job->index,
                            .record = 0,
                            .statistics = {},
                            .readings = {},
                            .description = {},
                            .stamps = {},
                            .stamp_count = 0,
                            .weighted = std::nullopt,
                            .dataset = {}};
    result.statistics[0].valid_count = next_given ? static_cast<std::int32_t>(job->index) : -1;
    send_value(worker_results_descriptor, worker_message::directory_succeeded, result);
  }
  _exit(0);
}

struct pool_run {
  std::map<std::size_t, directory_outcome> outcomes;
  int worker_starts = 0;
};

pool_run run_pool(const std::vector<std::string>& directories, std::size_t workers,
                  jobs_given jobs = jobs_given::one_at_a_time) {
  // Ignored as every program of the project ignores it: the batch may
  // write to a worker that is gone (one that ended holding a job ahead).
  std::signal(SIGPIPE, SIG_IGN);
  const testing::scratch_dir dir;
  const std::string starts = (dir / "starts").string();
  std::vector<std::size_t> order(directories.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  pool_run run;
  run_directories(
      directories, order,
      {.workers = workers,
       .jobs = jobs,
       .timeout = std::chrono::milliseconds(500),
       .worker = [&] { serve_fake_directories(starts); }},
      [&](std::size_t index, directory_outcome&& outcome) {
        EXPECT_FALSE(run.outcomes.contains(index)) << "reported twice";
        run.outcomes.emplace(index, std::move(outcome));
      },
      [] {});
  run.worker_starts = static_cast<int>(testing::read_file(starts).size());
  return run;
}

// Also where each worker holds the next job ahead: the job held by a
// worker that a timeout or a failure ended runs in the next worker, and is
// reported once.
TEST(WorkerPool, EachOutcomeComesBackUnderItsPlaceInTheList) {
  const std::vector<std::string> directories = {"ok", "ok", "hang", "ok", "fail", "ok", "ok"};
  for (const auto& [workers, jobs] : {std::pair{std::size_t{1}, jobs_given::one_at_a_time},
                                      std::pair{std::size_t{3}, jobs_given::one_at_a_time},
                                      std::pair{std::size_t{1}, jobs_given::one_ahead},
                                      std::pair{std::size_t{3}, jobs_given::one_ahead}}) {
    SCOPED_TRACE(workers);
    SCOPED_TRACE(jobs == jobs_given::one_ahead ? "one ahead" : "one at a time");
    const pool_run run = run_pool(directories, workers, jobs);
    ASSERT_EQ(run.outcomes.size(), directories.size());
    for (const auto& [index, outcome] : run.outcomes) {
      SCOPED_TRACE(index);
      if (directories[index] == "hang") {
        EXPECT_EQ(outcome.how, directory_outcome::ending::timed_out);
      } else if (directories[index] == "fail") {
        EXPECT_EQ(outcome.how, directory_outcome::ending::exited);
        EXPECT_EQ(outcome.code, 3);
        EXPECT_EQ(outcome.diagnostic, "the run's line");
      } else {
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.records.at(0).statistics[0].valid_count,
                  static_cast<std::int32_t>(index));
      }
    }
    // The first workers, and one in place of each that a timeout or a
    // failure ended while directories were left: successful runs keep
    // their worker.
    if (workers == 1) {
      EXPECT_EQ(run.worker_starts, 3);
    } else {
      EXPECT_LE(run.worker_starts, static_cast<int>(workers) + 2);
    }
  }
}

// A worker the batch has ended for its time takes no other directory,
// even where the answer of the run it was killed in still reaches the
// batch: the next directory runs in a new worker, not in one that is gone
// (which would come back timed out without having run).
TEST(WorkerPool, AWorkerEndedForItsTimeTakesNoOtherDirectory) {
  for (const char* late : {"late ok", "late fail"}) {
    SCOPED_TRACE(late);
    const std::vector<std::string> directories = {late, "ok", late, "ok"};
    const pool_run run = run_pool(directories, 1);
    ASSERT_EQ(run.outcomes.size(), directories.size());
    for (const std::size_t index : {std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(index);
      const directory_outcome& outcome = run.outcomes.at(index);
      EXPECT_NE(outcome.how, directory_outcome::ending::timed_out) << "it never ran";
      ASSERT_TRUE(outcome.succeeded()) << outcome.diagnostic;
      EXPECT_EQ(outcome.records.at(0).statistics[0].valid_count, static_cast<std::int32_t>(index));
    }
  }
}

// A worker taking one job ahead has the next directory while it answers
// the last; one taking one at a time never does.
TEST(WorkerPool, AWorkerTakingOneAheadHasTheNextJobBeforeItAnswers) {
  const std::vector<std::string> directories = {"ahead", "ahead", "ahead", "ok"};
  for (const jobs_given jobs : {jobs_given::one_ahead, jobs_given::one_at_a_time}) {
    const bool ahead = jobs == jobs_given::one_ahead;
    SCOPED_TRACE(ahead ? "one ahead" : "one at a time");
    const pool_run run = run_pool(directories, 1, jobs);
    ASSERT_EQ(run.outcomes.size(), directories.size());
    for (std::size_t index = 0; index < 3; ++index) {
      const directory_outcome& outcome = run.outcomes.at(index);
      ASSERT_TRUE(outcome.succeeded()) << outcome.diagnostic;
      EXPECT_EQ(outcome.records.at(0).statistics[0].valid_count,
                ahead ? static_cast<std::int32_t>(index) : -1);
    }
    EXPECT_EQ(run.worker_starts, 1);
  }
}

// No worker holds a directory ahead while another has none: as many
// workers run as there are directories, up to the workers asked for.
TEST(WorkerPool, EveryWorkerHasADirectoryBeforeAnyHoldsOneAhead) {
  for (const std::size_t directories : {std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
    SCOPED_TRACE(directories);
    const pool_run run =
        run_pool(std::vector<std::string>(directories, "ok"), 3, jobs_given::one_ahead);
    ASSERT_EQ(run.outcomes.size(), directories);
    EXPECT_EQ(run.worker_starts, static_cast<int>(std::min<std::size_t>(directories, 3)));
  }
}

}  // namespace
}  // namespace sohc::batch
