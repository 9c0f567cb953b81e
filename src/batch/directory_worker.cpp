#include "batch/directory_worker.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "batch/worker_messages.hpp"
#include "common/diagnostic.hpp"
#include "common/messages.hpp"
#include "quicklook/quicklook_run.hpp"
#include "run/run_sequence.hpp"

namespace sohc::batch {
namespace {

void enter(const std::string& directory) {
  if (::fchdir(worker_start_directory_descriptor) == 0 && ::chdir(directory.c_str()) == 0) return;
  end_with(exit_status::output_failure,
           cannot_line(batch_program, "enter " + quoted(directory), errno));
}

reader_request worker_request(figure_drawing figures) {
  if (figures == figure_drawing::after_each_run) {
    return run_reader_request({reader_extra::description, reader_extra::labels});
  }
  return run_reader_request({reader_extra::description});
}

}  // namespace

void serve_directories(const worker_settings& settings) {
  // One reader program for every run: each directory's dataset is read in a
  // process of its own, forked from it, with nothing new to load.
  field_reader reader({.program = run_program});
  const reader_request request = worker_request(settings.figures);
  received_message message;
  std::string directory;
  while (receive_message(worker_jobs_descriptor, message) &&
         message.is(worker_message::run_directory)) {
    const auto job = message.head<directory_job>();
    if (!job) return;
    directory.assign(message.text(sizeof *job));
    enter(directory);
    const directory_result result{.index = job->index,
                                  .statistics = run_in_working_directory(reader, request),
                                  .description = reader.description()};
    if (settings.figures == figure_drawing::after_each_run) {
      quicklook::draw_quicklook(reader, quicklook::default_figure_name,
                                quicklook::figure_format::png, quicklook::default_scale);
    }
    // A batch that is gone wants nothing more.
    if (!send_value(worker_results_descriptor, worker_message::directory_succeeded, result)) {
      return;
    }
  }
}

}  // namespace sohc::batch
