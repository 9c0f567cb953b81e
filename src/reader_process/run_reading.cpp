#include "reader_process/run_reading.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "common/messages.hpp"
#include "common/shared_segment.hpp"
#include "dataset/dataset_access.hpp"
#include "reader_process/reader_seams.hpp"
#include "stats/field_statistics.hpp"

namespace sohc {
namespace {

static_assert(variable_name_capacity == NC_MAX_NAME + 1);

// The request's names, each ending in its array.
struct run_names {
  std::string_view dataset;
  std::array<std::string_view, field_count> variables;
};

std::optional<run_names> names_of(const reader_request& request) {
  const auto dataset = request.dataset.whole();
  if (!dataset) return std::nullopt;
  run_names names{.dataset = *dataset, .variables = {}};
  for (std::size_t k = 0; k < field_count; ++k) {
    const auto variable = request.variables[k].whole();
    if (!variable) return std::nullopt;
    names.variables[k] = *variable;
  }
  return names;
}

void say_not_started(int error_number, const char* what) {
  reader_not_started_message message{.error_number = error_number, .what = {}};
  message.what.assign(what);
  send_value(run_report_descriptor, reader_message::not_started, message);
}

// The conversation's reports, sent in its order.
class run_reports {
 public:
  // False when the owner is gone, which wants nothing more.
  bool send(int status, int dataset_id) {
    step_outcome outcome{.status = status, .dataset_id = dataset_id, .text = {}};
    if (status != NC_NOERR) outcome.text.assign(status_text(status));
    return send_value(run_report_descriptor, next_type(), outcome);
  }
  bool send_finished() { return send_message(run_report_descriptor, next_type()); }

 private:
  reader_message next_type() { return run_conversation.at(next_++).type; }
  std::size_t next_ = 0;
};

// The open, then each field in order, each step reported as it ends, each
// field's statistics computed right after its read. True when every field
// was read.
bool read_fields(const run_names& names, const reader_request& request, reader_memory& memory,
                 run_reports& reports, int& dataset_id) {
  const std::string dataset(names.dataset);
  const int open_status = try_open_dataset(dataset.c_str(), dataset_id);
  reader_checkpoint("before_open_report");
  if (!reports.send(open_status, dataset_id) || open_status != NC_NOERR) return false;

  for (std::size_t k = 0; k < field_count; ++k) {
    const std::string variable(names.variables[k]);
    int variable_id = 0;
    const int lookup_status = try_lookup_variable(dataset_id, variable.c_str(), variable_id);
    if (!reports.send(lookup_status, dataset_id) || lookup_status != NC_NOERR) return false;
    if (k == 2) reader_checkpoint("during_read_3");
    const int read_status =
        try_read_variable(dataset_id, variable_id, request.window, memory.fields[k]);
    if (!reports.send(read_status, dataset_id) || read_status != NC_NOERR) return false;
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
void read_labels(const run_names& names, reader_memory& memory, int dataset_id) {
  read_global_text_attribute(dataset_id, "title", memory.dataset_title);
  for (std::size_t k = 0; k < field_count; ++k) {
    field_labels& labels = memory.labels[k];
    labels.long_name[0] = '\0';
    labels.units[0] = '\0';
    labels.x.found = 0;
    labels.y.found = 0;
    labels.time.found = 0;
    const std::string variable(names.variables[k]);
    int variable_id = 0;
    if (try_lookup_variable(dataset_id, variable.c_str(), variable_id) != NC_NOERR) continue;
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
void describe_dataset(const run_names& names, reader_memory& memory, int dataset_id) {
  dataset_description& description = memory.description;
  description.format = format_of(dataset_format_code(dataset_id));
  for (std::size_t k = 0; k < field_count; ++k) {
    variable_shape& shape = description.shapes[k];
    const std::string variable(names.variables[k]);
    const int rank = variable_dimensions(dataset_id, variable.c_str(), shape.lengths);
    shape.rank = std::max(rank, 0);
  }
}

}  // namespace

void read_run(const run_plan& plan) {
  const std::optional<run_names> names = names_of(plan.request);
  if (!names) {
    say_not_started(EPROTO, "start the reader");
    return;
  }
  const std::array<std::string_view, 1> files = {names->dataset};
  if (const auto failure = confine_run({.limits = plan.limits,
                                        .files = files,
                                        .plugin_directories = plan.plugin_directories,
                                        .filter = &plan.filter})) {
    say_not_started(failure->error_number, failure->what);
    return;
  }
  // The fields' shared pages are new to this process: mapped in one call
  // instead of one fault per page as the library fills them.
  populate_for_writing(&plan.memory.fields, sizeof plan.memory.fields);
  run_reports reports;
  int dataset_id = 0;
  if (!read_fields(*names, plan.request, plan.memory, reports, dataset_id)) return;
  if (plan.request.asks_for(reader_extra::labels)) read_labels(*names, plan.memory, dataset_id);
  if (plan.request.asks_for(reader_extra::description)) {
    describe_dataset(*names, plan.memory, dataset_id);
  }
  reports.send_finished();
}

}  // namespace sohc
