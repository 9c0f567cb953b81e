#include "reader_process/reader_process.hpp"

#include <fcntl.h>
#include <netcdf.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include "reader_process/run_process.hpp"
#include "reader_process/spare_run.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {
namespace {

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

// What the reader waits for between runs: the owner's next request, and,
// where a spare is to be made, the end of the run under way.
enum class news { request, run_ended, channel_ended };

news wait_for_news(const descriptor& run_ends) {
  std::array<pollfd, 2> watched = {pollfd{owner_channel_descriptor, POLLIN, 0},
                                   pollfd{run_ends.get(), POLLIN, 0}};
  const nfds_t count = run_ends.is_open() ? 2 : 1;
  for (;;) {
    const int ready = ::poll(watched.data(), count, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return news::channel_ended;
    if (watched[0].revents != 0) return news::request;
    return news::run_ended;
  }
}

// Serves the owner's runs, one process each, until the channel ends or says
// what no owner says.
int serve_runs(const prepared_reader& reader) {
  std::optional<child_process> run;
  std::optional<spare_run> spare;
  descriptor run_ends;  // set while a spare waits to be made
  std::optional<reader_request> last_request;
  received_message message;
  for (;;) {
    const news next = wait_for_news(run_ends);
    if (next == news::run_ended) {
      run->wait();
      run.reset();
      run_ends.reset();
      spare = spare_run::prepare(reader, spans_written_by(*last_request, reader.shared));
      continue;
    }
    if (next == news::channel_ended || !receive_message(owner_channel_descriptor, message)) break;
    const auto request = message.value<reader_request>();
    if (!message.is(reader_message::run_request) || !request || message.descriptors.size() != 2) {
      return no_owner_status;
    }
    // The run before is over, whatever its process is doing: it is gone
    // before the next one begins, so nothing of it reaches the next.
    run.reset();
    run_ends.reset();
    // The first run also clears what a reader program before this one left.
    const std::vector<memory_span> earlier = last_request
                                                 ? spans_written_by(*last_request, reader.shared)
                                                 : spans_left_before(*request, reader.shared);
    if (request->next == next_run::not_expected && !spare) {
      run_here(reader, *request, message, earlier);
    }
    if (spare) run = spare->take(*request, message);
    spare.reset();
    if (!run) run = start_run(reader, *request, message, earlier);
    // The run's socket is the run's alone: once its process has ended, its
    // owner sees the pipe end.
    message.descriptors.clear();
    if (run && request->next == next_run::expected) {
      run_ends = run->end_watch();
      last_request = *request;
    }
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
  loaded_plugins plugins = load_filter_plugins();
  if (!plugins.refusal.empty()) {
    say_not_started(owner_channel_descriptor, EPERM, "load the filter plugins", plugins.refusal);
    return no_owner_status;
  }
  prepared_reader reader{
      .shared = std::span(static_cast<std::byte*>(segment->data()), segment->size()),
      .limits = reader_limits_in_force(reader_bounds),
      .plugin_directories = std::move(plugins.directories),
      .filter = call_filter::for_runs()};
  if (const auto failure = confine_reader_program(reader.filter)) {
    say_not_started(owner_channel_descriptor, failure->error_number, failure->what);
    return no_owner_status;
  }
  if (!send_value(owner_channel_descriptor, reader_message::ready, readiness(reader.limits))) {
    return no_owner_status;
  }
  return serve_runs(reader);
}

}  // namespace sohc
