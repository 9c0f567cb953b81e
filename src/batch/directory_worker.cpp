#include "batch/directory_worker.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/program_name.hpp"
#include "common/whole_transfers.hpp"
#include "io/sandboxed_reader.hpp"
#include "quicklook/quicklook_run.hpp"

namespace sohc::batch {
namespace {

bool next_job(int commands, job_header& header, std::string& directory) {
  if (!read_exactly(commands, &header, sizeof header)) return false;
  directory.resize(header.name_length);
  return read_exactly(commands, directory.data(), directory.size());
}

void enter(int start_directory, const std::string& directory) {
  if (::fchdir(start_directory) == 0 && ::chdir(directory.c_str()) == 0) return;
  std::fprintf(stderr, "sohc_batch: cannot enter \"%s\": %s\n", directory.c_str(),
               std::strerror(errno));
  std::fflush(stderr);
  std::exit(cannot_enter_status);
}

// The figure of the directory's fields, as sohc_quicklook draws it by
// default, under sohc_quicklook's name.
void draw_figure() {
  set_program_name("sohc_quicklook");
  quicklook::run_quicklook(quicklook::default_figure_name, quicklook::figure_format::png,
                           quicklook::default_scale);
  set_program_name("sohc_stats");
}

}  // namespace

void serve_directories(const worker_channels& channels) {
  // Inside a directory's run the worker is sohc_stats, to its last line.
  set_program_name("sohc_stats");
  // After a successful run the reader has nothing of the next dataset's
  // yet: it reads the next one, with no new start to pay.
  keep_readers_between_runs();
  job_header header{};
  std::string directory;
  while (next_job(channels.commands, header, directory)) {
    enter(channels.start_directory, directory);
    const run_result result{header.index, run_in_working_directory()};
    if (channels.draw_figures) draw_figure();
    // A batch that is gone wants nothing more.
    if (!write_all(channels.results, &result, sizeof result)) _exit(EXIT_FAILURE);
  }
  // The batch has no more work: nothing of the libraries needs an ending.
  _exit(EXIT_SUCCESS);
}

}  // namespace sohc::batch
