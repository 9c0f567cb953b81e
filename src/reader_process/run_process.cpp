#include "reader_process/run_process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "reader_process/run_reading.hpp"

namespace sohc {
namespace {

// Where a run's process finds its working directory, until it has moved
// there.
constexpr int run_directory_descriptor = 4;

}  // namespace

// Swappable by type, not by meaning: where the words go, then what they say.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void say_not_started(int channel, int error_number, const char* what) {
  reader_not_started_message message{.error_number = error_number, .what = {}};
  message.what.assign(what);
  send_value(channel, reader_message::not_started, message);
}

[[noreturn]] void run_in_this_process(const prepared_reader& reader,
                                      const reader_request& request) {
  if (::fchdir(run_directory_descriptor) != 0) {
    // The dataset cannot be found where the run is: as the open would say.
    const step_outcome outcome{.status = errno, .dataset_id = 0, .field = no_field, .text = {}};
    send_value(run_report_descriptor, reader_message::dataset_opened, outcome);
    _exit(finished_status);
  }
  ::close(run_directory_descriptor);
  read_run({.request = request,
            .memory = *reinterpret_cast<reader_memory*>(reader.shared.data()),
            .shared = reader.shared,
            .limits = reader.limits,
            .plugin_directories = reader.plugin_directories,
            .filter = reader.filter});
  _exit(finished_status);
}

bool bind_run_descriptors(received_message& message) {
  // Passed descriptors come in at the lowest free numbers, which may be the
  // very numbers they are to take: each goes above them first.
  constexpr int above = run_directory_descriptor + 2;
  const descriptor reports(::fcntl(message.descriptors[0].get(), F_DUPFD_CLOEXEC, above));
  const descriptor directory(::fcntl(message.descriptors[1].get(), F_DUPFD_CLOEXEC, above));
  message.descriptors.clear();
  return reports.is_open() && directory.is_open() &&
         ::dup2(reports.get(), run_report_descriptor) == run_report_descriptor &&
         ::dup2(directory.get(), run_directory_descriptor) == run_directory_descriptor;
}

std::optional<child_process> start_run(const prepared_reader& reader, const reader_request& request,
                                       const received_message& message) {
  const int reports = message.descriptors[0].get();
  const child_process::setup plan{
      .bindings = {{.descriptor = reports, .number = run_report_descriptor},
                   {.descriptor = message.descriptors[1].get(),
                    .number = run_directory_descriptor}},
      .streams = child_process::standard_streams::inherited,
      .standard_error = descriptor::none};
  auto run = child_process::start(plan, [&] { run_in_this_process(reader, request); });
  if (!run) say_not_started(reports, errno, "start the reader");
  return run;
}

[[noreturn]] void run_here(const prepared_reader& reader, const reader_request& request,
                           received_message& message) {
  if (!bind_run_descriptors(message)) _exit(no_owner_status);
  ::close_range(run_directory_descriptor + 1, ~0U, 0);
  run_in_this_process(reader, request);
}

}  // namespace sohc
