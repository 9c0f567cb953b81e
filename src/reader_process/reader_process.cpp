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
#include "reader_process/run_reading.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {
namespace {

constexpr int finished_status = 0;
constexpr int no_owner_status = 2;

// Where a run's process finds its working directory, until it has moved
// there.
constexpr int run_directory_descriptor = 4;

// Swappable by type, not by meaning: where the words go, then what they say.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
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

// The run's work in its own process, its report pipe and its working
// directory at their numbers.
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

// The run's report pipe and working directory, passed with its request, at
// the numbers a run's process holds them.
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

// A run in a process of its own, forked from the prepared reader, which has
// opened no dataset: it holds the run's report pipe and its working
// directory, and nothing of the owner's channel.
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

// A part of the shared memory.
struct memory_span {
  std::size_t offset;
  std::size_t bytes;
};

// The owner's last run, read by the reader program itself, which has read
// no dataset: a process of its own would only cost a fork. It confines
// itself as a run's process does, its channel to the owner given up for
// the run's report pipe, and ends with the run.
[[noreturn]] void run_here(const prepared_reader& reader, const reader_request& request,
                           received_message& message) {
  if (!bind_run_descriptors(message)) _exit(no_owner_status);
  ::close_range(run_directory_descriptor + 1, ~0U, 0);
  run_in_this_process(reader, request);
}

// Where a spare run's process takes its run from the prepared reader.
constexpr int spare_hand_descriptor = 5;
constexpr std::size_t page_bytes = 4096;

// A run's process made ready before its run is asked for, while the owner
// still writes the last run's outputs: forked from the prepared reader, as
// a new run's is, it has used each page of the fields' memory once (the
// first use of a page by a new process is dear on some machines, so it is
// paid here rather than while the run reads), reading, never writing, and
// waits on a socket of its own for its run.
class spare_run {
 public:
  static std::optional<spare_run> prepare(const prepared_reader& reader,
                                          const std::vector<memory_span>& spans) {
    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) return std::nullopt;
    descriptor hand(ends[0]);
    const descriptor spares_end(ends[1]);
    const child_process::setup plan{
        .bindings = {{.descriptor = spares_end.get(), .number = spare_hand_descriptor}},
        .streams = child_process::standard_streams::inherited,
        .standard_error = descriptor::none};
    auto process = child_process::start(plan, [&] { wait_for_run(reader, spans); });
    if (!process) return std::nullopt;
    return spare_run(std::move(*process), std::move(hand));
  }

  // Hands the run to the spare: its request, report pipe and directory.
  std::optional<child_process> take(const reader_request& request,
                                    const received_message& message) {
    const std::array<int, 2> passed = {message.descriptors[0].get(), message.descriptors[1].get()};
    if (!send_value_with(hand_.get(), reader_message::run_request, request, passed)) {
      return std::nullopt;
    }
    return std::move(process_);
  }

 private:
  spare_run(child_process process, descriptor hand)
      : process_(std::move(process)), hand_(std::move(hand)) {}

  [[noreturn]] static void wait_for_run(const prepared_reader& reader,
                                        const std::vector<memory_span>& spans) {
    for (const memory_span& span : spans) {
      // Mapped for writing first: a page first read is mapped read-only,
      // and the run's first write to it would fault again.
      populate_for_writing(reader.shared.data() + span.offset, span.bytes);
      const volatile std::byte* const memory = reader.shared.data() + span.offset;
      for (std::size_t at = 0; at < span.bytes; at += page_bytes) static_cast<void>(memory[at]);
    }
    received_message message;
    const auto request = receive_message(spare_hand_descriptor, message)
                             ? message.value<reader_request>()
                             : std::nullopt;
    if (!request || message.descriptors.size() != 2 || !bind_run_descriptors(message)) {
      _exit(no_owner_status);
    }
    ::close(spare_hand_descriptor);
    run_in_this_process(reader, *request);
  }

  child_process process_;
  descriptor hand_;
};

// The parts of the shared memory a spare uses before its run: the header,
// and each field's values as far as the last run read them (the next run
// of a batch most often reads as much; the extents are the last run's
// word, so only ever taken within the field's capacity).
std::vector<memory_span> spans_after(const reader_request& request,
                                     std::span<const std::byte> shared) {
  const shared_layout layout{request.field_capacity};
  if (layout.bytes() > shared.size()) return {};
  const auto& memory = *reinterpret_cast<const reader_memory*>(shared.data());
  std::vector<memory_span> spans = {{.offset = 0, .bytes = layout.values_offset(0)}};
  for (std::size_t k = 0; k < field_count; ++k) {
    const std::size_t points = std::min(memory.extents[k].points(), layout.field_capacity);
    spans.push_back({.offset = layout.values_offset(k), .bytes = points * sizeof(float)});
  }
  return spans;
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
  reader_request last_request{};
  received_message message;
  for (;;) {
    const news next = wait_for_news(run_ends);
    if (next == news::run_ended) {
      run->wait();
      run.reset();
      run_ends.reset();
      spare = spare_run::prepare(reader, spans_after(last_request, reader.shared));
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
    if (request->next == next_run::not_expected && !spare) run_here(reader, *request, message);
    if (spare) run = spare->take(*request, message);
    spare.reset();
    if (!run) run = start_run(reader, *request, message);
    // The run's pipe is the run's alone: once its process has ended, its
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
  prepared_reader reader{
      .shared = std::span(static_cast<std::byte*>(segment->data()), segment->size()),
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
