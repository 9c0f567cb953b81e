#include "reader_process/reader_process.hpp"

#include <netcdf.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/child_process.hpp"
#include "common/messages.hpp"
#include "common/shared_segment.hpp"
#include "dataset/dataset_access.hpp"
#include "reader_process/filter_plugins.hpp"
#include "reader_process/reader_confinement.hpp"
#include "reader_process/reader_seams.hpp"
#include "reader_process/run_reading.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {
namespace {

constexpr int finished_status = 0;
constexpr int no_owner_status = 2;

// Where a run's process finds its working directory, until it has moved
// there.
constexpr int run_directory_descriptor = 4;

void say_not_started(int channel, int error_number, const char* what) {
  reader_not_started_message message{.error_number = error_number, .what = {}};
  message.what.assign(what);
  send_value(channel, reader_message::not_started, message);
}

std::optional<int> segment_named(int argc, char** argv) {
  if (argc != 2) return std::nullopt;
  const std::string_view text(argv[1]);
  int id = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

reader_ready_message readiness(const reader_limits& limits) {
  reader_ready_message ready{};
  ready.hdf5_death.assign(status_text(NC_EHDFERR));
  ready.other_death.assign(status_text(NC_ENOTNC));
  ready.cpu_seconds = limits.cpu_seconds;
  ready.wall_seconds = limits.wall_seconds;
  return ready;
}

// What every run shares: made once, before any run.
struct prepared_reader {
  std::span<std::byte> shared;
  reader_limits limits;
  std::vector<std::string> plugin_directories;
  call_filter filter;
};

// A run in a process of its own, forked from the prepared reader, which has
// opened no dataset: it holds the run's report pipe and its working
// directory, and nothing of the owner's channel.
std::optional<child_process> start_run(const prepared_reader& reader,
                                       const reader_request& request,
                                       const received_message& message) {
  const int reports = message.descriptors[0].get();
  const int directory = message.descriptors[1].get();
  child_process::setup plan{
      .bindings = {{.descriptor = reports, .number = run_report_descriptor},
                   {.descriptor = directory, .number = run_directory_descriptor}},
      .streams = child_process::standard_streams::inherited,
      .standard_error = descriptor::none};
  auto run = child_process::start(plan, [&] {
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
  });
  if (!run) say_not_started(reports, errno, "start the reader");
  return run;
}

// Serves the owner's runs, one process each, until the channel ends or says
// what no owner says.
int serve_runs(const prepared_reader& reader) {
  std::optional<child_process> run;
  received_message message;
  while (receive_message(owner_channel_descriptor, message)) {
    const auto request = message.value<reader_request>();
    if (!message.is(reader_message::run_request) || !request || message.descriptors.size() != 2) {
      return no_owner_status;
    }
    // The run before is over, whatever its process is doing: it is gone
    // before the next one begins, so nothing of it reaches the next.
    run.reset();
    run = start_run(reader, *request, message);
    // The run's pipe is the run's alone: once its process has ended, its
    // owner sees the pipe end.
    message.descriptors.clear();
  }
  return finished_status;
}

}  // namespace

int serve_reads(int argc, char** argv) {
  reader_checkpoint("program_started");
  const auto id = segment_named(argc, argv);
  auto segment = id ? shared_segment::attach(*id, sizeof(reader_memory)) : std::nullopt;
  if (!segment) {
    say_not_started(owner_channel_descriptor, id ? errno : EINVAL, "map memory for the fields");
    return no_owner_status;
  }
  // Everything the libraries set up once (their configuration files, the
  // plugins), done before any run.
  nc_initialize();
  prepared_reader reader{.shared = std::span(static_cast<std::byte*>(segment->data()),
                                             segment->size()),
                         .limits = reader_limits_in_force(reader_bounds),
                         .plugin_directories = load_filter_plugins(),
                         .filter = call_filter::for_runs()};
  if (const auto failure = confine_reader_program()) {
    say_not_started(owner_channel_descriptor, failure->error_number, failure->what);
    return no_owner_status;
  }
  if (!send_value(owner_channel_descriptor, reader_message::ready, readiness(reader.limits))) {
    return no_owner_status;
  }
  return serve_runs(reader);
}

}  // namespace sohc
