// The batch's side of its worker processes: each directory of the list runs
// in a worker forked from the batch (so the libraries are loaded once, by
// the batch), one directory at a time per worker, up to `workers` at once.
// A worker serves directory after directory while its runs succeed or fail
// as datasets and directories fail (it answers with the status and line);
// any other failure ends it (the run's status is the worker's), and a new
// one takes its place. A run that takes longer than `timeout` is killed
// with its worker, which takes no other directory. Nothing a run does reaches the batch but its
// result, its exit status and its standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/directory_outcome.hpp"
#include "fields/field_table.hpp"

namespace sohc::batch {

class standard_streams;
class stop_signals;

// The descriptors the batch holds for its workers: so many for each
// worker (its command, result and standard error pipes), and so many
// besides (the directory it started in, and the pipes of a worker being
// started), so that the batch can fit its workers to its limit of open
// files before any run starts.
inline constexpr std::size_t descriptors_per_worker = 3;
inline constexpr std::size_t descriptors_besides_workers = 4;

// How many jobs a worker holds: one at a time; or, for a worker that
// begins the next directory's run while the last one's outputs are
// written, one more ahead. A worker that ends gives back the job it held
// ahead, which runs in the next worker; one holding a job ahead may have
// moved on to it before its answer is read, so it writes on its standard
// error only as it ends, and what it wrote is the run's it ended in.
enum class jobs_given { one_at_a_time, one_ahead };

struct pool_settings {
  std::size_t workers = 1;
  jobs_given jobs = jobs_given::one_at_a_time;
  std::chrono::duration<double> timeout{300};
  // What each worker process runs, with the descriptors of
  // worker_messages.hpp and its standard error a pipe to the batch: the
  // batch's serve_directories; a test's fake worker.
  std::function<void()> worker;
  // The file of each directory whose stamp an outcome holds.
  std::string dataset = dataset_file_name;
  // Signals that stop the batch: no directory starts after one, and the
  // runs under way are ended and not reported.
  const stop_signals* stop = nullptr;
  // How often `on_tick` is called while runs go on.
  std::chrono::milliseconds tick{250};
  // The batch's standard output and error: what waits in them is written
  // as they take it, between the workers' news.
  standard_streams* streams = nullptr;
};

// Runs the directories of `directories` at the places `order` names, in
// that order; calls `on_done` with each one's place in the list and outcome
// as it ends (in completion order; the outcome holds the stamp its dataset
// had when its run began), and `on_tick` at least once each tick. Returns
// when all have ended, or the signal that stopped the batch. Ends the
// process with a line on standard error if no worker can be started.
std::optional<int> run_directories(
    const std::vector<std::string>& directories, const std::vector<std::size_t>& order,
    const pool_settings& settings,
    const std::function<void(std::size_t, directory_outcome&&)>& on_done,
    const std::function<void()>& on_tick);

}  // namespace sohc::batch
