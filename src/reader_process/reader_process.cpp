#include "reader_process/reader_process.hpp"

#include <fcntl.h>
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/messages.hpp"
#include "common/shared_segment.hpp"
#include "dataset/dataset_access.hpp"
#include "reader/field_reader.hpp"
#include "reader/reader_protocol.hpp"
#include "reader_process/filter_plugins.hpp"
#include "reader_process/reader_confinement.hpp"
#include "reader_process/reader_seams.hpp"
#include "stats/field_statistics.hpp"

namespace sohc {
namespace {

constexpr int finished_status = 0;
constexpr int no_owner_status = 2;

struct run_request {
  std::string dataset;
  std::array<std::string, field_count> variables;
  read_window window;
  bool labels;
  bool describe;
  bool kept;
  int memory;
};

std::optional<run_request> take_request() {
  received_message message;
  if (!receive_message(command_descriptor, message) ||
      message.type != message_type::reader_request) {
    return std::nullopt;
  }
  const auto wire = message.value<reader_request_message>();
  const auto dataset = wire ? wire->dataset.printable() : std::nullopt;
  if (!dataset) return std::nullopt;
  run_request request{};
  request.dataset = *dataset;
  request.window = wire->window;
  request.labels = wire->labels;
  request.describe = wire->describe;
  request.kept = wire->kept_between_runs;
  request.memory = wire->memory;
  for (std::size_t k = 0; k < field_count; ++k) {
    const auto variable = wire->variables[k].printable();
    if (!variable) return std::nullopt;
    request.variables[k] = *variable;
  }
  return request;
}

// One report; an owner that is gone wants nothing more.
void report(message_type step, int status, int dataset_id) {
  step_outcome outcome{status, dataset_id, {}};
  if (status != NC_NOERR) outcome.text.assign(status_text(status));
  if (!send_value(report_descriptor, step, outcome)) _exit(no_owner_status);
}

// One run's reading: the open, then each field in order, each step
// reported as it ends, each field's statistics computed right after its
// read. True when every field was read.
bool read_fields(const run_request& request, reader_memory& memory, int& dataset_id) {
  const int open_status = try_open_dataset(request.dataset.c_str(), dataset_id);
  reader_checkpoint("before_open_report");
  report(message_type::dataset_opened, open_status, dataset_id);
  if (open_status != NC_NOERR) return false;

  for (std::size_t k = 0; k < field_count; ++k) {
    int variable_id = 0;
    const int lookup_status =
        try_lookup_variable(dataset_id, request.variables[k].c_str(), variable_id);
    report(message_type::variable_found, lookup_status, dataset_id);
    if (lookup_status != NC_NOERR) return false;
    if (k == 2) reader_checkpoint("during_read_3");
    const int read_status =
        try_read_variable(dataset_id, variable_id, request.window, memory.fields[k]);
    report(message_type::field_read, read_status, dataset_id);
    if (read_status != NC_NOERR) return false;
    if (k == 0) reader_checkpoint("after_field_1");
    if (k + 1 == field_count) reader_checkpoint("after_last_read");
    memory.statistics[k] = statistics_of(memory.fields[k]);
  }
  return true;
}

// The coordinate of the variable's dimension `place` places from its
// fastest, with `count` values.
void read_axis(int dataset_id, int variable_id, int place, std::size_t count,
               axis_coordinate& axis) {
  axis.found = 0;
  const int coordinate = coordinate_variable(dataset_id, variable_id, place);
  if (coordinate < 0) return;
  read_text_attribute(dataset_id, coordinate, "units", axis.units);
  read_text_attribute(dataset_id, coordinate, "standard_name", axis.standard_name);
  read_text_attribute(dataset_id, coordinate, "axis", axis.axis);
  axis.found =
      read_leading_values(dataset_id, coordinate, std::span(axis.values.data(), count)) ? 1 : 0;
}

void read_record_time(int dataset_id, int variable_id, record_time& time) {
  time.found = 0;
  const int coordinate = coordinate_variable(dataset_id, variable_id, 2);
  if (coordinate < 0) return;
  read_text_attribute(dataset_id, coordinate, "units", time.units);
  read_text_attribute(dataset_id, coordinate, "calendar", time.calendar);
  time.found = read_leading_values(dataset_id, coordinate, std::span(&time.value, 1)) ? 1 : 0;
}

// What a figure says of each field and of the dataset, once every field is
// read: what cannot be read here never costs the run its fields.
void read_labels(const run_request& request, reader_memory& memory, int dataset_id) {
  read_global_text_attribute(dataset_id, "title", memory.dataset_title);
  for (std::size_t k = 0; k < field_count; ++k) {
    field_labels& labels = memory.labels[k];
    labels.long_name[0] = '\0';
    labels.units[0] = '\0';
    labels.x.found = 0;
    labels.y.found = 0;
    labels.time.found = 0;
    int variable_id = 0;
    if (try_lookup_variable(dataset_id, request.variables[k].c_str(), variable_id) != NC_NOERR) {
      continue;
    }
    read_text_attribute(dataset_id, variable_id, "long_name", labels.long_name);
    read_text_attribute(dataset_id, variable_id, "units", labels.units);
    read_axis(dataset_id, variable_id, 0, nx, labels.x);
    read_axis(dataset_id, variable_id, 1, ny, labels.y);
    read_record_time(dataset_id, variable_id, labels.time);
  }
}

dataset_format format_of(int code) {
  switch (code) {
    case NC_FORMAT_CLASSIC:
      return dataset_format::classic;
    case NC_FORMAT_64BIT_OFFSET:
      return dataset_format::offset64;
    case NC_FORMAT_CDF5:
      return dataset_format::cdf5;
    case NC_FORMAT_NETCDF4:
      return dataset_format::netcdf4;
    case NC_FORMAT_NETCDF4_CLASSIC:
      return dataset_format::netcdf4_classic_model;
    default:
      return dataset_format::unknown;
  }
}

// The dataset's format and each field's shape, once every field is read.
void describe_dataset(const run_request& request, reader_memory& memory, int dataset_id) {
  dataset_description& description = memory.description;
  description.format = format_of(dataset_format_code(dataset_id));
  for (std::size_t k = 0; k < field_count; ++k) {
    variable_shape& shape = description.shapes[k];
    const int rank = variable_dimensions(dataset_id, request.variables[k].c_str(), shape.lengths);
    shape.rank = std::max(rank, 0);
  }
}

// The next run's working directory, from the owner; false when there is
// no next run.
bool next_run_directory(std::string& directory) {
  received_message message;
  if (!receive_message(command_descriptor, message) ||
      message.type != message_type::read_in_directory) {
    return false;
  }
  directory.assign(message.text());
  return true;
}

void say_not_started(int error_number, const char* what) {
  reader_not_started_message message{error_number, {}};
  message.what.assign(what);
  send_value(report_descriptor, message_type::reader_not_started, message);
}

reader_ready_message readiness(const reader_limits& limits) {
  reader_ready_message ready{};
  ready.hdf5_death.assign(status_text(NC_EHDFERR));
  ready.other_death.assign(status_text(NC_ENOTNC));
  ready.cpu_seconds = limits.cpu_seconds;
  return ready;
}

}  // namespace

int serve_reads() {
  const std::optional<run_request> request = take_request();
  if (!request) return no_owner_status;
  const auto segment = shared_segment::attach(request->memory, sizeof(reader_memory));
  if (!segment) {
    say_not_started(errno, "map memory for the fields");
    return no_owner_status;
  }
  reader_memory& memory = segment->as<reader_memory>();

  // Everything the libraries set up once (their configuration files, the
  // plugins), done before the reader is confined.
  nc_initialize();
  const std::vector<std::string> plugin_directories = load_filter_plugins();
  const reader_limits limits = reader_limits_in_force(reader_bounds);
  const int file_rules = ::fcntl(file_rules_descriptor, F_GETFD) >= 0 ? file_rules_descriptor : -1;
  if (const auto failure =
          confine_reader_process(limits, file_rules, plugin_directories, report_descriptor)) {
    say_not_started(failure->error_number, failure->what);
    return no_owner_status;
  }
  if (file_rules >= 0) ::close(file_rules);
  if (!send_value(report_descriptor, message_type::reader_ready, readiness(limits))) {
    return no_owner_status;
  }
  // The fields' shared pages are new to this process: have them mapped in
  // one call instead of one fault per page as the library fills them.
  populate_for_writing(&memory.fields, sizeof memory.fields);

  std::string directory;
  for (;;) {
    int dataset_id = 0;
    if (!read_fields(*request, memory, dataset_id)) return finished_status;
    if (request->labels) read_labels(*request, memory, dataset_id);
    if (request->describe) describe_dataset(*request, memory, dataset_id);
    // A kept reader's next dataset must get the identifier a fresh
    // process's first one gets, as a lookup's line names it.
    if (request->kept) nc_close(dataset_id);
    if (!send_message(report_descriptor, message_type::finished)) return no_owner_status;
    if (!request->kept || !next_run_directory(directory)) return finished_status;
    if (::chdir(directory.c_str()) != 0) {
      // The dataset cannot be found where the run is: as the open would say.
      report(message_type::dataset_opened, errno, 0);
      return finished_status;
    }
  }
}

}  // namespace sohc
