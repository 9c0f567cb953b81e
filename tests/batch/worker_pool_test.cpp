// The batch's pool of workers against fake workers (started through the
// pool's settings): each directory's outcome comes back under its own place
// in the list whatever order the runs end in; a run past its time is ended
// as timed out and a failed one with its status and line, and a new worker
// takes the next directory after either; a worker is kept while its runs
// succeed.
#include "batch/worker_pool.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// A worker that does what each directory's name says: "ok" answers with a
// result whose statistics carry the directory's place in the list (after
// waiting longer for earlier places, so runs end out of order), "hang"
// never answers, "fail" writes a line and ends with status 3. It adds a
// byte to the file `starts` as it starts.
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
    ::usleep(static_cast<useconds_t>((8 - job->index % 8) * 2000));
    directory_result result{.index = job->index,
                            .statistics = {},
                            .readings = {},
                            .description = {},
                            .stamps = {},
                            .stamp_count = 0};
    result.statistics[0].valid_count = static_cast<std::int32_t>(job->index);
    send_value(worker_results_descriptor, worker_message::directory_succeeded, result);
  }
  _exit(0);
}

struct pool_run {
  std::map<std::size_t, directory_outcome> outcomes;
  int worker_starts = 0;
};

pool_run run_pool(const std::vector<std::string>& directories, std::size_t workers) {
  const testing::scratch_dir dir;
  const std::string starts = (dir / "starts").string();
  std::vector<std::size_t> order(directories.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  pool_run run;
  run_directories(
      directories, order,
      {.workers = workers,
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

TEST(WorkerPool, EachOutcomeComesBackUnderItsPlaceInTheList) {
  const std::vector<std::string> directories = {"ok", "ok", "hang", "ok", "fail", "ok", "ok"};
  for (const std::size_t workers : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(workers);
    const pool_run run = run_pool(directories, workers);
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
        EXPECT_EQ((*outcome.statistics)[0].valid_count, static_cast<std::int32_t>(index));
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

}  // namespace
}  // namespace sohc::batch
