#include "reader/field_reader.hpp"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>
#include <string_view>

#include "common/diagnostic.hpp"
#include "common/hdf5_signature.hpp"
#include "common/messages.hpp"
#include "reader/file_rules.hpp"
#include "reader/reader_program.hpp"
#include "reader/reader_protocol.hpp"
#include "stats/field_statistics.hpp"

namespace sohc {
namespace {

shared_segment shared_memory_for(const reader_request& request) {
  auto memory = shared_segment::make(sizeof(reader_memory));
  if (!memory) {
    end_with(exit_status::dataset_failure,
             cannot_line(request.program, "map memory for the fields", errno));
  }
  return std::move(*memory);
}

message_type report_of(dataset_step step) {
  switch (step) {
    case dataset_step::open:
      return message_type::dataset_opened;
    case dataset_step::lookup:
      return message_type::variable_found;
    case dataset_step::read:
      break;
  }
  return message_type::field_read;
}

reader_request_message request_message(const reader_request& request, int memory) {
  reader_request_message message{};
  message.dataset.assign(request.dataset);
  for (std::size_t k = 0; k < field_count; ++k) message.variables[k].assign(request.variables[k]);
  message.window = request.window;
  message.labels = request.labels;
  message.kept_between_runs = request.kept_between_runs;
  message.describe = request.describe;
  message.memory = memory;
  return message;
}

// The reader program in the child, with the descriptors of the protocol.
[[noreturn]] void run_reader_program(const std::string& path) {
  char name[] = "sohc_reader";
  char* const arguments[] = {name, nullptr};
  ::execv(path.c_str(), arguments);
  reader_not_started_message message{errno, {}};
  message.what.assign("start the reader");
  send_value(report_descriptor, message_type::reader_not_started, message);
  _exit(EXIT_FAILURE);
}

double cpu_seconds_of(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

}  // namespace

field_reader::field_reader(const reader_request& request)
    : request_(request),
      memory_(shared_memory_for(request)),
      program_path_(reader_program_path()) {}

void field_reader::start_run() {
  finished_ = false;
  if (!kept_reader_is_spent() && move_kept_reader_here()) return;
  end_reader();
  start_reader();
}

// A kept reader has a CPU limit for its whole life: one that has used half
// of it gives way to a new one, so every run has at least that half.
bool field_reader::kept_reader_is_spent() const {
  return child_ && ready_ && cpu_seconds_of(child_->pid()) * 2 > static_cast<double>(cpu_seconds_);
}

// Sends the kept reader, if there is one, to this run's directory.
bool field_reader::move_kept_reader_here() {
  if (!child_ || !ready_ || !request_.kept_between_runs) return false;
  std::array<char, PATH_MAX> directory{};
  if (::getcwd(directory.data(), directory.size()) == nullptr) return false;
  const std::string_view path(directory.data());
  return send_message(commands_.get(), message_type::read_in_directory,
                      std::as_bytes(std::span(path.data(), path.size())));
}

void field_reader::start_reader() {
  if (program_path_.empty()) fail_to_start("start the reader", ENOENT);
  auto reports = make_pipe();
  auto commands = make_pipe();
  if (!reports || !commands) fail_to_start("create the reader's pipe", errno);
  // Rules of its own for a reader whose owner made none: the dataset here.
  const std::string dataset = request_.dataset;
  const file_rules own_rules = request_.file_rules == descriptor::none
                                   ? file_rules::for_files(std::span(&dataset, 1))
                                   : file_rules::none();
  const int rules = request_.file_rules != descriptor::none ? request_.file_rules : own_rules.get();

  child_process::setup plan;
  plan.descriptors = {reports->write.get(), commands->read.get()};
  if (rules != descriptor::none) plan.descriptors.push_back(rules);
  plan.silent = true;
  const std::string& path = program_path_;
  child_ = child_process::start(plan, [&](std::span<const int>) { run_reader_program(path); });
  if (!child_) fail_to_start("start the reader", errno);
  reports_ = std::move(reports->read);
  commands_ = std::move(commands->write);
  ready_ = false;
  // A reader that is gone already says so in its reports.
  send_value(commands_.get(), message_type::reader_request,
             request_message(request_, memory_.id()));
  // While the new reader loads its libraries, the shared pages it will fill
  // are made here, on the other core; it then only maps them.
  populate_for_writing(memory_.data(), memory_.size());
}

void field_reader::end_reader() {
  child_.reset();  // killed and reaped
  reports_.reset();
  commands_.reset();
  ready_ = false;
}

void field_reader::fail_to_start(const char* what, int error_number) const {
  end_with(exit_status::dataset_failure, cannot_line(request_.program, what, error_number));
}

void field_reader::await_ready() {
  received_message message;
  if (!receive_message(reports_.get(), message)) {
    end_reader();
    end_with(
        exit_status::dataset_failure,
        std::string(request_.program) + ": cannot start the reader: it ended before it was ready");
  }
  if (message.type == message_type::reader_not_started) {
    const auto not_started = message.value<reader_not_started_message>();
    const auto what = not_started ? not_started->what.printable() : std::nullopt;
    fail_to_start(what ? std::string(*what).c_str() : "start the reader",
                  not_started ? not_started->error_number : ECHILD);
  }
  const auto ready = message.value<reader_ready_message>();
  const auto hdf5_death = ready ? ready->hdf5_death.printable() : std::nullopt;
  const auto other_death = ready ? ready->other_death.printable() : std::nullopt;
  if (message.type != message_type::reader_ready || !hdf5_death || !other_death) {
    fail_to_start("start the reader", EPROTO);
  }
  hdf5_death_text_ = *hdf5_death;
  other_death_text_ = *other_death;
  cpu_seconds_ = ready->cpu_seconds;
  ready_ = true;
}

std::optional<dataset_description> field_reader::description() const {
  if (!finished_ || !request_.describe) return std::nullopt;
  return memory().description;
}

void field_reader::report_reader_death(dataset_step step) {
  end_reader();
  report_dataset_failure(step,
                         looks_like_hdf5(request_.dataset) ? hdf5_death_text_ : other_death_text_,
                         request_.dataset, dataset_id_);
}

// Waits for the report of `step`; anything but that report, in its order,
// is a reader gone astray or gone, and ends the run as a dead reader does.
void field_reader::await_step(dataset_step step) {
  received_message message;
  if (!receive_message(reports_.get(), message) || message.type != report_of(step)) {
    report_reader_death(step);
  }
  const auto outcome = message.value<step_outcome>();
  const auto text = outcome ? outcome->text.printable() : std::nullopt;
  if (!text) report_reader_death(step);
  if (step == dataset_step::open) dataset_id_ = outcome->dataset_id;
  if (outcome->status != 0) {
    end_reader();
    report_dataset_failure(step, *text, request_.dataset, dataset_id_);
  }
}

void field_reader::await_open() {
  if (!ready_) await_ready();
  await_step(dataset_step::open);
}

void field_reader::await_next_field() {
  await_step(dataset_step::lookup);
  await_step(dataset_step::read);
}

void field_reader::finish() {
  received_message message;
  const bool finished =
      receive_message(reports_.get(), message) && message.type == message_type::finished;
  if (finished) {
    finished_ = true;
    if (request_.kept_between_runs) return;
    child_->wait();
    end_reader();
    return;
  }
  // Every field is read; the statistics the reader did not get to are
  // computed here, once it is gone.
  end_reader();
  for (std::size_t k = 0; k < field_count; ++k) {
    shared().statistics[k] = statistics_of(shared().fields[k]);
  }
}

}  // namespace sohc
