#include "batch/directory_worker.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/diagnostic.hpp"
#include "common/messages.hpp"
#include "quicklook/quicklook_run.hpp"
#include "run/run_sequence.hpp"

namespace sohc::batch {
namespace {

void enter(int start_directory, const std::string& directory) {
  if (::fchdir(start_directory) == 0 && ::chdir(directory.c_str()) == 0) return;
  end_with(exit_status::output_failure,
           cannot_line(batch_program, "enter " + quoted(directory), errno));
}

}  // namespace

void serve_directories(const worker_channels& channels) {
  // After a successful run the reader has nothing of the next dataset's
  // yet: it reads the next one, with no new start to pay.
  reader_request request = run_reader_request(run_program, channels.draw_figures, true);
  request.describe = true;
  request.file_rules = channels.file_rules;
  field_reader reader(request);
  received_message message;
  std::string directory;
  while (receive_message(channels.commands, message) &&
         message.type == message_type::run_directory) {
    const auto job = message.head<directory_job>();
    if (!job) return;
    directory.assign(message.text(sizeof *job));
    enter(channels.start_directory, directory);
    directory_result result{job->index, run_in_working_directory(reader), false, {}};
    if (const auto description = reader.description()) {
      result.described = true;
      result.description = *description;
    }
    if (channels.draw_figures) {
      quicklook::draw_quicklook(reader, quicklook::default_figure_name,
                                quicklook::figure_format::png, quicklook::default_scale);
    }
    // A batch that is gone wants nothing more.
    if (!send_value(channels.results, message_type::directory_succeeded, result)) return;
  }
}

}  // namespace sohc::batch
