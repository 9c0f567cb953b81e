/*
 * Carries one run from its request to its process's exit. The shared memory's extents are turned
 * into the spans to clear, the run's two descriptors are put at fixed numbers, and the run's
 * process clears the spans, enters its directory and reads. A forked process and the reader
 * program itself take different ways to those fixed numbers but then share the same steps. The
 * spans have to be worked out before clearing starts, because the extents they come from are
 * cleared too.
 */
#include "reader_process/run_process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/diagnostic.hpp"
#include "reader_process/run_reading.hpp"

namespace sohc {
namespace {

// Where a run's process finds its working directory, until it has moved
// there.
constexpr int run_directory_descriptor = 4;

}  // namespace

// Swappable by type, not by meaning: where the words go, then what they say.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void say_not_started(int channel, int error_number, const char* what, std::string_view reason) {
  reader_not_started_message message{.error_number = error_number, .what = {}, .reason = {}};
  message.what.assign(what);
  message.reason.assign(reason);
  send_value(channel, reader_message::not_started, message);
}

// Walks the fields with the layout of the request's capacity and lists each region as offset and
// length. It only reads the memory; run_in_this_process does the clearing.
std::vector<memory_span> spans_written_by(const reader_request& request,
                                          std::span<const std::byte> shared) {
  const shared_layout layout{request.field_capacity};
  // A layout larger than the memory gives no spans, since its offsets would reach past the end.
  // read_run refuses such a request by the same comparison before it reads a field.
  if (layout.bytes() > shared.size()) return {};
  const auto& memory = *reinterpret_cast<const reader_memory*>(shared.data());
  std::vector<memory_span> spans = {{.offset = 0, .bytes = layout.values_offset(0)}};
  for (std::size_t k = 0; k < field_count; ++k) {
    const grid_extent extent = memory.extents[k];
    // With a capacity of 1000, an extent of 1200 points counts as 1000, so the span is 4000 bytes
    // of four-byte floats and stops within the field's room.
    const std::size_t points = std::min(extent.points(), layout.field_capacity);
    spans.push_back({.offset = layout.values_offset(k), .bytes = points * sizeof(float)});
    if (!request.asks_for(reader_extra::labels)) continue;
    for (const auto& [offset, count] : {std::pair{layout.columns_offset(k), extent.columns},
                                        std::pair{layout.rows_offset(k), extent.rows}}) {
      const std::size_t values = std::min<std::size_t>(count, shared_layout::axis_capacity);
      spans.push_back({.offset = offset, .bytes = values * sizeof(double)});
    }
    // A curvilinear grid's image, in the same room.
    const placed_image& image = memory.labels[k].image;
    // The product is formed in size_t, so large image sides do not wrap in a narrower type before
    // the cap applies.
    const std::size_t pixels = std::min<std::size_t>(std::size_t{image.columns} * image.rows,
                                                     shared_layout::image_capacity);
    spans.push_back({.offset = layout.image_offset(k), .bytes = pixels * sizeof(std::int32_t)});
  }
  return spans;
}

std::vector<memory_span> spans_left_before(const reader_request& first,
                                           std::span<const std::byte> shared) {
  // Works on a copy with the labels bit set, so the axis and image spans are listed even if the
  // first request does not ask for labels.
  reader_request earlier = first;
  earlier.extras |= bits_of({reader_extra::labels});
  return spans_written_by(earlier, shared);
}

[[noreturn]] void run_in_this_process(const prepared_reader& reader, const reader_request& request,
                                      std::span<const memory_span> earlier) {
  for (const memory_span& span : earlier) {
    std::memset(reader.shared.data() + span.offset, 0, span.bytes);
  }
  // The descriptor must already be bound to the run's directory, as relative dataset names are
  // resolved from there.
  if (::fchdir(run_directory_descriptor) != 0) {
    // The dataset cannot be found where the run is: as the open would say.
    const step_outcome outcome{.status = errno, .dataset_id = 0, .field = no_field, .text = {}};
    send_value(run_report_descriptor, reader_message::dataset_opened, outcome);
    _exit(finished_status);
  }
  // Nothing is read where the plugins lie: code of the run's own directory
  // would have been loaded before any confinement.
  if (const plugin_directory* holder =
          directory_holding(run_directory_descriptor, reader.plugin_directories)) {
    say_not_started(run_report_descriptor, EPERM, "confine the reader",
                    "the plugin directory " + quoted(holder->path) + " holds the directory read");
    _exit(finished_status);
  }
  ::close(run_directory_descriptor);
  // The reading's outcome goes out on the report socket, so the exit status is the same whether or
  // not it succeeded.
  read_run({.request = request,
            .memory = *reinterpret_cast<reader_memory*>(reader.shared.data()),
            .shared = reader.shared,
            .limits = reader.limits,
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
  // Both copies must be open before either fixed number is overwritten; the first failure ends the
  // chain and returns false.
  return reports.is_open() && directory.is_open() &&
         ::dup2(reports.get(), run_report_descriptor) == run_report_descriptor &&
         ::dup2(directory.get(), run_directory_descriptor) == run_directory_descriptor;
}

std::optional<child_process> start_run(const prepared_reader& reader, const reader_request& request,
                                       const received_message& message,
                                       std::span<const memory_span> earlier) {
  // Only borrowed: the message keeps the descriptor open, so a failed start can still be reported
  // on it.
  const int reports = message.descriptors[0].get();
  const child_process::setup plan{
      .bindings = {{.descriptor = reports, .number = run_report_descriptor},
                   {.descriptor = message.descriptors[1].get(),
                    .number = run_directory_descriptor}},
      .streams = child_process::standard_streams::inherited,
      .standard_error = descriptor::none};
  // The child's work ends in _exit, so it does not come back into the caller's loop.
  auto run = child_process::start(plan, [&] { run_in_this_process(reader, request, earlier); });
  if (!run) say_not_started(reports, errno, "start the reader");
  return run;
}

[[noreturn]] void run_here(const prepared_reader& reader, const reader_request& request,
                           received_message& message, std::span<const memory_span> earlier) {
  // Without its bound numbers the run has no report socket to rely on, so only the exit status
  // tells of the failure.
  if (!bind_run_descriptors(message)) _exit(no_owner_status);
  ::close_range(run_directory_descriptor + 1, ~0U, 0);
  run_in_this_process(reader, request, earlier);
}

}  // namespace sohc
