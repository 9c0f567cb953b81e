#include "reader/field_reader.hpp"

#include <limits.h>
#include <netcdf.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

#include "common/diagnostic.hpp"
#include "common/messages.hpp"
#include "dataset/hdf5_signature.hpp"
#include "reader/reader_process.hpp"
#include "reader/reader_protocol.hpp"
#include "stats/field_statistics.hpp"

namespace sohc {
namespace {

[[noreturn]] void fail_to_start(const char* program, const char* what) {
  end_with(exit_status::dataset_failure, cannot_line(program, what, errno));
}

memory_mapping shared_memory_for(const reader_request& request) {
  auto mapping = memory_mapping::shared_zeroed(sizeof(reader_memory));
  if (!mapping) fail_to_start(request.program, "map memory for the fields");
  return std::move(*mapping);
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

}  // namespace

void prepare_reader_libraries() {
  nc_initialize();
}

field_reader::field_reader(const reader_request& request)
    : request_(request), memory_(shared_memory_for(request)) {}

void field_reader::start_run() {
  labels_read_ = false;
  if (move_kept_reader_here()) return;
  end_reader();
  start_reader();
}

// Sends the kept reader, if there is one, to this run's directory.
bool field_reader::move_kept_reader_here() {
  if (!child_ || !commands_.is_open()) return false;
  std::array<char, PATH_MAX> directory{};
  if (::getcwd(directory.data(), directory.size()) == nullptr) return false;
  const std::string_view path(directory.data());
  return send_message(commands_.get(), message_type::read_in_directory,
                      std::as_bytes(std::span(path.data(), path.size())));
}

void field_reader::start_reader() {
  auto reports = make_pipe();
  if (!reports) fail_to_start(request_.program, "create the reader's pipe");
  std::optional<pipe_ends> commands;
  if (request_.kept_between_runs) {
    commands = make_pipe();
    if (!commands) fail_to_start(request_.program, "create the reader's pipe");
  }
  child_process::setup plan;
  plan.descriptors.push_back(reports->write.get());
  if (commands) plan.descriptors.push_back(commands->read.get());
  plan.silent = true;
  reader_memory& memory = shared();
  const reader_request& request = request_;
  child_ = child_process::start(plan, [&](std::span<const int> moved) {
    serve_reads(request, memory, moved[0], moved.size() > 1 ? moved[1] : descriptor::none);
  });
  if (!child_) fail_to_start(request_.program, "start the reader");
  reports_ = std::move(reports->read);
  if (commands) commands_ = std::move(commands->write);
}

void field_reader::end_reader() {
  child_.reset();  // killed and reaped
  reports_.reset();
  commands_.reset();
}

void field_reader::report_reader_death(dataset_step step) {
  end_reader();
  const int status = looks_like_hdf5(request_.dataset) ? NC_EHDFERR : NC_ENOTNC;
  report_dataset_failure(step, status, request_.dataset, dataset_id_);
}

// Waits for the report of `step`; anything but that report, in its order,
// is a reader gone astray or gone, and ends the run as a dead reader does.
void field_reader::await_step(dataset_step step) {
  received_message message;
  if (!receive_message(reports_.get(), message) || message.type != report_of(step)) {
    report_reader_death(step);
  }
  const auto outcome = message.value<step_outcome>();
  if (!outcome) report_reader_death(step);
  if (step == dataset_step::open) dataset_id_ = outcome->dataset_id;
  if (outcome->status != NC_NOERR) {
    end_reader();
    report_dataset_failure(step, outcome->status, request_.dataset, dataset_id_);
  }
}

void field_reader::await_open() {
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
  if (finished && request_.kept_between_runs) {
    labels_read_ = request_.labels;
    return;
  }
  if (finished) {
    labels_read_ = request_.labels;
    child_->wait();
  } else {
    // Every field is read; the statistics the reader did not get to are
    // computed here.
    end_reader();
    for (std::size_t k = 0; k < field_count; ++k) {
      shared().statistics[k] = statistics_of(shared().fields[k]);
    }
  }
  end_reader();
}

}  // namespace sohc
