#include "reader/field_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/diagnostic.hpp"
#include "common/hdf5_signature.hpp"
#include "common/shown_text.hpp"
#include "reader_protocol/reader_limits.hpp"
#include "stats/field_statistics.hpp"

namespace sohc {
namespace {

// How long a reader program whose channel has ended may take to end its
// run and itself before it is killed.
constexpr int ending_grace_milliseconds = 1000;

shared_segment shared_memory_for(const char* program, std::size_t field_capacity) {
  auto memory = shared_segment::make(shared_layout{field_capacity}.bytes());
  if (!memory)
    end_with(exit_status::dataset_failure,
             cannot_line(program, "map memory for the fields", errno));
  return std::move(*memory);
}

double cpu_seconds_of(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

// Waits, no longer than the grace, for the process to end.
bool ends_within_grace(const child_process& process) {
  const descriptor ended = process.end_watch();
  if (!ended.is_open()) return false;
  for (;;) {
    pollfd watched{ended.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, ending_grace_milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// The run's dataset, as the owner named it.
std::string dataset_of(const reader_request& request) {
  return std::string(request.dataset.whole().value_or(""));
}

std::string text_of(const wire_text<32>& text, const char* otherwise) {
  const auto printable = text.printable();
  return printable ? std::string(*printable) : std::string(otherwise);
}

}  // namespace

field_reader::field_reader(reader_settings settings)
    : settings_(std::move(settings)),
      memory_(shared_memory_for(settings_.program, settings_.field_capacity)) {}

field_reader::~field_reader() {
  end_reader();
}

void field_reader::start_run(const reader_request& request) {
  const descriptor working(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!working.is_open()) fail_to_start("open the working directory", errno);
  start_run(request, working.get());
}

void field_reader::start_run(const reader_request& request, int data_directory) {
  request_ = request;
  request_.field_capacity = settings_.field_capacity;
  extents_ = {};
  finished_ = false;
  next_report_ = 0;
  dataset_id_ = 0;
  started_ = clock_.now();
  const std::int64_t wall_seconds = ready_ ? ready_->wall_seconds : reader_bounds.wall_seconds;
  deadline_ = started_ + std::chrono::seconds(wall_seconds);
  if (reader_ && reader_is_spent()) end_reader();
  if (!reader_) start_reader();
  if (send_run(data_directory)) return;
  // The reader kept from the last run is gone: a new one takes the run.
  end_reader();
  start_reader();
  if (!send_run(data_directory)) fail_to_start("start the reader", errno);
}

// The reader program has a CPU limit for its whole life: one that has used
// half of it gives way to a new one.
bool field_reader::reader_is_spent() const {
  return ready_ && cpu_seconds_of(reader_->pid()) * 2 > static_cast<double>(ready_->cpu_seconds);
}

void field_reader::start_reader() {
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
    fail_to_start("create the reader's channel", errno);
  }
  channel_.reset(ends[0]);
  const descriptor readers_end(ends[1]);
  reader_ = settings_.launch(
      {.channel = readers_end.get(), .memory_id = memory_.id(), .runs = settings_.runs});
  if (!reader_) fail_to_start("start the reader", errno);
  ready_.reset();
  // While the new reader loads its libraries, the shared pages it will fill
  // are made here, on the other core; it then only maps them. (A box's
  // fields may take far less than their capacity: only the header is. The
  // coordinates' room, 4 MiB, is filled only for a figure, and only as far
  // as its axes reach: left to the reader's faults.)
  const shared_layout layout{settings_.field_capacity};
  populate_for_writing(memory_.data(), settings_.field_capacity == grid_points
                                           ? layout.values_offset(field_count)
                                           : layout.values_offset(0));
}

// Hands the run to the reader with a report socket of its own and the
// directory it reads in; false when the reader is gone. The run's end of
// the socket is closed here once sent: the socket ends when the run does.
bool field_reader::send_run(int data_directory) {
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
    fail_to_start("create the reader's socket", errno);
  }
  reports_.reset(ends[0]);
  const descriptor runs_end(ends[1]);
  const std::array<int, 2> passed = {runs_end.get(), data_directory};
  return send_value_with(channel_.get(), reader_message::run_request, request_, passed);
}

void field_reader::next_record(std::uint64_t record) {
  if (!finished_ || request_.series != record_series::many || !reports_.is_open()) {
    report_reader_death(dataset_step::open);
  }
  const next_record_message asked{.record = record};
  extents_ = {};
  finished_ = false;
  next_report_ = 0;
  started_ = clock_.now();
  deadline_ = started_ + std::chrono::seconds(ready_->wall_seconds);
  // Never waited on: the run reads its socket when it asks, so a request
  // that does not fit at once is a run that has gone astray; one that is
  // gone shows as the end of its reports.
  const ssize_t sent = ::send(reports_.get(), &asked, sizeof asked, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0 && sent != static_cast<ssize_t>(sizeof asked)) {
    report_reader_death(dataset_step::open);
  }
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    report_reader_death(dataset_step::open);
}

void field_reader::end_reader() {
  reports_.reset();
  if (reader_) {
    // The reader program ends its run and itself when its channel ends;
    // one reading a run itself ends with the run, or is ended.
    ::shutdown(channel_.get(), SHUT_WR);
    if (!ends_within_grace(*reader_)) reader_->kill();
    reader_->wait();
    reader_.reset();
  }
  channel_.reset();
  ready_.reset();
}

void field_reader::fail(exit_status status, const std::string& line, reader_after after,
                        std::optional<dataset_step> step) {
  if (settings_.failures == failure_ending::end_the_process) {
    end_reader();
    end_with(status, line);
  }
  if (after == reader_after::ended) end_reader();
  throw run_failure{.status = status, .line = line, .step = step};
}

void field_reader::fail_to_start(const std::string& what, int error_number) {
  fail(exit_status::dataset_failure, cannot_line(settings_.program, what, error_number),
       reader_after::ended);
}

void field_reader::fail_to_start(const reader_not_started_message& not_started) {
  const std::string what = text_of(not_started.what, "start the reader");
  const std::string_view reason = not_started.reason.up_to_end();
  if (reason.empty()) fail_to_start(what, not_started.error_number);
  fail(exit_status::dataset_failure,
       std::string(settings_.program) + ": cannot " + what + ": " +
           (all_printable(reason) ? std::string(reason) : shown_text(reason)),
       reader_after::ended);
}

void field_reader::await_ready() {
  received_message message;
  switch (receive_message_by(channel_.get(), message, deadline())) {
    case receipt::received:
      break;
    case receipt::timed_out:
      fail_to_start("start the reader", ETIMEDOUT);
    case receipt::ended:
      fail(exit_status::dataset_failure,
           std::string(settings_.program) +
               ": cannot start the reader: it ended before it was ready",
           reader_after::ended);
  }
  if (message.is(reader_message::not_started)) {
    const auto not_started = message.value<reader_not_started_message>();
    if (!not_started) fail_to_start("start the reader", EPROTO);
    fail_to_start(*not_started);
  }
  const auto ready = message.value<reader_ready_message>();
  const auto hdf5_death = ready ? ready->hdf5_death.printable() : std::nullopt;
  const auto other_death = ready ? ready->other_death.printable() : std::nullopt;
  if (!message.is(reader_message::ready) || !hdf5_death || !other_death) {
    fail_to_start("start the reader", EPROTO);
  }
  ready_ = *ready;
  hdf5_death_text_ = *hdf5_death;
  other_death_text_ = *other_death;
  deadline_ = started_ + std::chrono::seconds(ready_->wall_seconds);
}

std::optional<std::array<std::uint32_t, field_count>> field_reader::notes() const {
  if (!finished_ || !request_.asks_for(reader_extra::notes)) return std::nullopt;
  return memory().notes;
}

std::optional<dataset_description> field_reader::description() const {
  if (!finished_ || !request_.asks_for(reader_extra::description)) return std::nullopt;
  return memory().description;
}

void field_reader::report_reader_death(dataset_step step) {
  const std::string dataset = dataset_of(request_);
  fail(exit_status::dataset_failure,
       dataset_failure_line(step,
                            looks_like_hdf5(dataset.c_str()) ? hdf5_death_text_ : other_death_text_,
                            dataset.c_str(), dataset_id_),
       reader_after::ended, step);
}

// The next report of the run, the one the conversation expects there, in
// time; anything else, or nothing, is a reader gone astray or gone, and
// ends the run as a dead reader does. A run's process that cannot be
// started or confined says so in place of its first report.
received_message& field_reader::await_report() {
  const run_report expected = run_conversation.at(next_report_);
  if (receive_message_by(reports_.get(), report_, deadline()) != receipt::received) {
    report_reader_death(expected.step);
  }
  if (next_report_ == 0 && report_.is(reader_message::not_started)) {
    const auto not_started = report_.value<reader_not_started_message>();
    if (!not_started) report_reader_death(expected.step);
    fail_to_start(*not_started);
  }
  if (!report_.is(expected.type) || !report_.descriptors.empty()) {
    report_reader_death(expected.step);
  }
  ++next_report_;
  return report_;
}

// The name of the file of `field`, or of the dataset for no_field.
std::string field_reader::file_named(std::int32_t field) const {
  if (field == cell_areas_field) return std::string(request_.cell_areas_file());
  if (field == mask_field) return std::string(request_.mask_file());
  if (field < 0 || static_cast<std::size_t>(field) >= field_count) return dataset_of(request_);
  return std::string(request_.file_of(static_cast<std::size_t>(field)));
}

// A field's grid as the run's reader says it read it, checked to fit the
// memory and, for a window, to be the window's; kept here, out of the
// reader's reach.
bool field_reader::take_extent(std::size_t field) {
  const grid_extent extent = memory().extents[field];
  const bool fits = extent.points() <= settings_.field_capacity &&
                    extent.rows <= shared_layout::axis_capacity &&
                    extent.columns <= shared_layout::axis_capacity;
  // A field not read has no points; a window's field, the window's.
  const bool as_asked = !request_.reads_field(field)
                            ? extent.points() == 0
                            : request_.region != region_kind::window ||
                                  (std::int64_t{extent.rows} == request_.window.extent[1] &&
                                   std::int64_t{extent.columns} == request_.window.extent[0]);
  extents_.at(field) = fits && as_asked ? extent : grid_extent{};
  return fits && as_asked;
}

// The report of the step under way; a failed step ends the run with its
// line.
void field_reader::await_step() {
  const dataset_step step = run_conversation.at(next_report_).step;
  const std::size_t field = next_report_ == 0 ? 0 : (next_report_ - 1) / 2;
  const auto outcome = await_report().value<step_outcome>();
  const auto text = outcome ? outcome->text.printable() : std::nullopt;
  if (!text) report_reader_death(step);
  if (step != dataset_step::read) dataset_id_ = outcome->dataset_id;
  if (outcome->status != 0) {
    const std::string file = file_named(step == dataset_step::open ? outcome->field : no_field);
    std::string reason(*text);
    if (step == dataset_step::lookup && settings_.lines == failure_lines::naming_variables) {
      reason += " (variable " + quoted(request_.fields[field].variable.whole().value_or("")) +
                " in " + quoted(request_.file_of(field)) + ")";
    }
    // The run's own report: its reader is sound, and serves another run.
    fail(exit_status::dataset_failure,
         dataset_failure_line(step, reason, file.c_str(), dataset_id_), reader_after::kept, step);
  }
  if (step == dataset_step::read && !take_extent(field)) report_reader_death(step);
}

void field_reader::await_open() {
  if (!ready_) await_ready();
  await_step();
}

void field_reader::await_next_field() {
  await_step();
  await_step();
}

bool field_reader::finish_waiting() const {
  pollfd watched{reports_.get(), POLLIN, 0};
  return ::poll(&watched, 1, 0) > 0;
}

void field_reader::finish() {
  const run_report expected = run_conversation.at(next_report_);
  if (receive_message_by(reports_.get(), report_, deadline()) == receipt::received &&
      report_.is(expected.type) && report_.length == 0 && report_.descriptors.empty()) {
    finished_ = true;
    // A run of a series waits here for its next record.
    if (request_.series == record_series::one) reports_.reset();
    return;
  }
  // Every field is read; the statistics the run's reader did not get to
  // are computed here, once it is gone.
  end_reader();
  for (std::size_t k = 0; k < field_count; ++k) {
    shared().statistics[k] =
        statistics_of(values(k).data(), static_cast<std::int32_t>(extents_[k].columns),
                      static_cast<std::int32_t>(extents_[k].rows));
  }
}

std::span<const float> field_reader::values(std::size_t field) const {
  const shared_layout layout{settings_.field_capacity};
  return {reinterpret_cast<const float*>(shared_bytes(layout.values_offset(field))),
          extents_.at(field).points()};
}

std::span<const double> field_reader::column_coordinates(std::size_t field) const {
  const shared_layout layout{settings_.field_capacity};
  return {reinterpret_cast<const double*>(shared_bytes(layout.columns_offset(field))),
          extents_.at(field).columns};
}

std::span<const std::int32_t> field_reader::image_pixels(std::size_t field) const {
  const shared_layout layout{settings_.field_capacity};
  const placed_image& image = memory().labels.at(field).image;
  const std::size_t pixels =
      std::min<std::size_t>(std::size_t{image.columns} * image.rows, shared_layout::image_capacity);
  return {reinterpret_cast<const std::int32_t*>(shared_bytes(layout.image_offset(field))), pixels};
}

std::span<const double> field_reader::row_coordinates(std::size_t field) const {
  const shared_layout layout{settings_.field_capacity};
  return {reinterpret_cast<const double*>(shared_bytes(layout.rows_offset(field))),
          extents_.at(field).rows};
}

}  // namespace sohc
