#include "reader_process/run_reading.hpp"

#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.hpp"
#include "common/shared_segment.hpp"
#include "dataset/block_reading.hpp"
#include "dataset/cell_areas.hpp"
#include "dataset/curvilinear_image.hpp"
#include "dataset/dataset_access.hpp"
#include "dataset/field_block.hpp"
#include "dataset/field_notes.hpp"
#include "dataset/point_mask.hpp"
#include "reader_process/reader_seams.hpp"
#include "reader_process/run_stamps.hpp"
#include "stats/field_statistics.hpp"
#include "stats/weighted_statistics.hpp"

namespace sohc {
namespace {

static_assert(variable_name_capacity == NC_MAX_NAME + 1);

// The request's names, each ending in its array.
struct run_names {
  std::string dataset;
  std::array<std::string, field_count> files;
  std::array<std::string, field_count> variables;
  // With point_weighting::area: the file of the cells' areas, and their
  // variable (none: each field's cell_measures or coordinates).
  std::optional<std::string> areas_file;
  std::string areas_variable;
  // The mask's variable (empty: none), and its own file where it has one.
  std::string mask_variable;
  std::optional<std::string> mask_file;
};

std::optional<run_names> names_of(const reader_request& request) {
  run_names names;
  names.dataset = request.dataset.whole().value_or("");
  for (std::size_t k = 0; k < field_count; ++k) {
    const auto variable = request.fields[k].variable.whole();
    if (!variable || !request.fields[k].file.whole() || !request.dataset.whole()) {
      return std::nullopt;
    }
    // A field not read names no file.
    if (!variable->empty()) names.files[k] = request.file_of(k);
    names.variables[k] = *variable;
  }
  if (request.weighting == point_weighting::area) {
    const auto variable = request.cell_areas.variable.whole();
    if (!variable || !request.cell_areas.file.whole()) return std::nullopt;
    names.areas_variable = *variable;
    if (!variable->empty()) names.areas_file = std::string(request.cell_areas_file());
  }
  const auto mask = request.mask.variable.whole();
  if (!mask || !request.mask.file.whole()) return std::nullopt;
  names.mask_variable = *mask;
  if (!mask->empty() && !request.mask_file().empty()) {
    names.mask_file = std::string(request.mask_file());
  }
  return names;
}

void say_not_started(int error_number, const char* what) {
  reader_not_started_message message{.error_number = error_number, .what = {}, .reason = {}};
  message.what.assign(what);
  send_value(run_report_descriptor, reader_message::not_started, message);
}

// The conversation's reports, sent in its order.
class run_reports {
 public:
  // False when the owner is gone, which wants nothing more.
  bool send(int status, int dataset_id, std::string_view reason = {},
            std::int32_t field = no_field) {
    step_outcome outcome{.status = status, .dataset_id = dataset_id, .field = field, .text = {}};
    if (status != NC_NOERR) outcome.text.assign(reason.empty() ? status_text(status) : reason);
    return send_value(run_report_descriptor, next_type(), outcome);
  }
  bool send_finished() { return send_message(run_report_descriptor, next_type()); }
  // The conversation again, for a series' next record.
  void restart() { next_ = 0; }

 private:
  reader_message next_type() { return run_conversation.at(next_++).type; }
  std::size_t next_ = 0;
};

// The run's files, each opened once, in the order of first use.
class open_files {
 public:
  // Opens every file the fields name; the open's report ends with the
  // first that fails.
  bool open_all(const run_names& names, run_reports& reports) {
    int status = NC_NOERR;
    std::int32_t failed = no_field;
    for (std::size_t k = 0; k < field_count && status == NC_NOERR; ++k) {
      if (names.variables[k].empty() || ids_.contains(names.files[k])) continue;
      stamps_.open(names.files[k]);
      int id = 0;
      status = try_open_dataset(names.files[k].c_str(), id);
      if (status == NC_NOERR) ids_.emplace(names.files[k], id);
      if (status != NC_NOERR && names.files[k] != names.dataset) {
        failed = static_cast<std::int32_t>(k);
      }
      if (ids_.size() == 1 && status == NC_NOERR) first_ = id;
    }
    // The cells' areas, then the mask, after every field's file.
    if (status == NC_NOERR && names.areas_file) {
      status = open_beside(*names.areas_file);
      if (status != NC_NOERR) failed = cell_areas_field;
    }
    if (status == NC_NOERR && names.mask_file) {
      status = open_beside(*names.mask_file);
      if (status != NC_NOERR) failed = mask_field;
    }
    reader_checkpoint("before_open_report");
    return reports.send(status, first_, {}, failed) && status == NC_NOERR;
  }
  int id_of(const std::string& file) const { return ids_.at(file); }
  int first() const { return first_; }
  const run_stamps& stamps() const { return stamps_; }

 private:
  // A file read beside the fields, where no field's file is it.
  int open_beside(const std::string& file) {
    if (ids_.contains(file)) return NC_NOERR;
    stamps_.open(file);
    int id = 0;
    const int status = try_open_dataset(file.c_str(), id);
    if (status == NC_NOERR) ids_.emplace(file, id);
    return status;
  }

  std::map<std::string, int> ids_;
  int first_ = 0;
  run_stamps stamps_;
};

// What the run read of each field.
struct read_field {
  field_variable variable;
  field_block block;
  // With point_weighting::area: how many valid points have no cell area.
  std::size_t points_without_area = 0;
  // What its read found that its values no longer show (field_note bits).
  std::uint32_t read_notes = 0;
  // With point_weighting::area: its block's cells' areas, read with its
  // first record and the same for every other of a series (areas have no
  // time).
  block_areas areas;
};

weighted_result weighted_of(std::span<const float> values, const block_areas& areas) {
  if (areas.layout == area_layout::rows_times_columns) {
    return weighted_statistics(values, areas.rows, areas.columns, missing_value);
  }
  return weighted_statistics(values, areas.points, missing_value);
}

// The cells' areas of a field just read, where the run weights its points.
int read_cell_areas(const run_names& names, const open_files& files, std::size_t k,
                    const read_field& field, block_areas& areas, std::string& reason) {
  std::optional<named_in_file> named;
  if (names.areas_file) {
    named = named_in_file{.dataset_id = files.id_of(*names.areas_file),
                          .variable = names.areas_variable.c_str(),
                          .file = names.areas_file->c_str()};
  }
  return cell_areas_of(field.variable, names.files[k].c_str(), field.block, named, areas, reason);
}

// The mask applied to a field just read, where the run has one: its own
// file's, else the field's.
int mask_field_values(const run_names& names, const open_files& files, std::size_t k,
                      const read_field& field, std::span<float> values, std::string& reason) {
  const std::string& file = names.mask_file ? *names.mask_file : names.files[k];
  return apply_mask(field.variable, field.block,
                    {.dataset_id = files.id_of(file),
                     .variable = names.mask_variable.c_str(),
                     .file = file.c_str()},
                    values.first(std::min(field.block.extent.points(), values.size())), reason);
}

// Which record a pass over the fields reads, and whether it is the run's
// first, which opens the files and looks the variables up, or a series'
// next, which finds them open.
enum class pass_kind { first, next };
struct record_pass {
  std::uint64_t record;
  pass_kind kind;
};

// The record, then the room for the block: the order of what is read.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
int plan_block(const reader_request& request, const read_field& field, std::uint64_t record,
               std::size_t capacity, field_block& block, std::string& reason) {
  const int dataset = field.variable.dataset_id;
  const int variable = field.variable.variable_id;
  const block_choice choice{.name = field.variable.name,
                            .record = static_cast<std::size_t>(record),
                            .level_read = request.level_read,
                            .level = static_cast<std::size_t>(request.level),
                            .refusals = request.refusals};
  if (request.region == region_kind::box) {
    return plan_box(dataset, variable, request.box, choice, capacity, block, reason);
  }
  // Decoded as users store fields, a variable stored (..., longitude,
  // latitude) is read whole as (latitude, longitude); as stored, as it is.
  // A window is sohc_stats's block, in storage order either way (noted).
  if (request.region == region_kind::whole_grid) {
    const storage_order order = request.decoding == value_decoding::cf
                                    ? storage_order_of(dataset, variable)
                                    : storage_order::rows_then_columns;
    return plan_whole_grid(dataset, variable, choice, order, capacity, block, reason);
  }
  return plan_window(dataset, variable, request.window, choice, storage_order::rows_then_columns,
                     block, reason);
}

// The open (of a series' next record, reported as done), then each field
// in order, each step reported as it ends, each field's statistics
// computed right after its read. True when every field was read.
bool read_fields(const run_plan& plan, const run_names& names, open_files& files,
                 std::array<read_field, field_count>& fields, run_reports& reports,
                 record_pass pass) {
  if (pass.kind == pass_kind::first && !files.open_all(names, reports)) return false;
  if (pass.kind == pass_kind::next && !reports.send(NC_NOERR, files.first())) return false;
  const shared_layout layout{plan.request.field_capacity};
  reader_memory& memory = plan.memory;
  for (std::size_t k = 0; k < field_count; ++k) {
    read_field& field = fields[k];
    if (names.variables[k].empty()) {
      // Not read: its steps done, nothing of it in memory.
      memory.extents[k] = {};
      memory.statistics[k] = {};
      memory.weighted[k] = {};
      if (!reports.send(NC_NOERR, files.first()) || !reports.send(NC_NOERR, files.first())) {
        return false;
      }
      continue;
    }
    int lookup_status = NC_NOERR;
    if (pass.kind == pass_kind::first) {
      field.variable = {.dataset_id = files.id_of(names.files[k]),
                        .variable_id = 0,
                        .name = names.variables[k].c_str()};
      lookup_status = try_lookup_variable(field.variable.dataset_id, field.variable.name,
                                          field.variable.variable_id);
    }
    if (!reports.send(lookup_status, field.variable.dataset_id) || lookup_status != NC_NOERR) {
      return false;
    }
    if (k == 2) reader_checkpoint("during_read_3");
    std::string reason;
    field.read_notes = 0;
    int read_status =
        plan_block(plan.request, field, pass.record, layout.field_capacity, field.block, reason);
    const std::span<float> values(
        reinterpret_cast<float*>(plan.shared.data() + layout.values_offset(k)),
        layout.field_capacity);
    // The grid's extent is there before the report that hands it over, and
    // before its values, so that the next run clears all this one wrote
    // even if it ends halfway.
    const grid_extent extent = field.block.extent;
    memory.extents[k] = extent;
    if (read_status == NC_NOERR) {
      // The field's shared pages are new to this process: mapped in one
      // call instead of one fault per page as the library fills them.
      populate_for_writing(values.data(),
                           std::min(field.block.extent.points(), values.size()) * sizeof(float));
      read_status = read_block(field.variable, field.block, plan.request.decoding, values, reason,
                               field.read_notes);
    }
    if (read_status == NC_NOERR && !names.mask_variable.empty()) {
      read_status = mask_field_values(names, files, k, field, values, reason);
    }
    if (read_status == NC_NOERR && plan.request.weighting == point_weighting::area) {
      if (pass.kind == pass_kind::first) {
        read_status = read_cell_areas(names, files, k, field, field.areas, reason);
      }
    }
    if (!reports.send(read_status, field.variable.dataset_id, reason) || read_status != NC_NOERR) {
      return false;
    }
    if (k == 0) reader_checkpoint("after_field_1");
    if (k + 1 == field_count) reader_checkpoint("after_last_read");
    memory.statistics[k] = statistics_of(values.data(), static_cast<std::int32_t>(extent.columns),
                                         static_cast<std::int32_t>(extent.rows));
    if (plan.request.weighting == point_weighting::area) {
      const weighted_result weighted = weighted_of(values.first(extent.points()), field.areas);
      memory.weighted[k] = {.mean = weighted.mean, .std_dev = weighted.std_dev};
      field.points_without_area = weighted.without_area;
    }
  }
  return true;
}

// The coordinate of the variable's dimension `place` places from its
// fastest, at the grid's rows or columns: from `first` on in each run.
void read_axis(const read_field& field, int place, std::span<const std::size_t> firsts,
               std::span<const std::size_t> counts, axis_coordinate& axis,
               std::span<double> values) {
  const int dataset_id = field.variable.dataset_id;
  axis.found = 0;
  const int coordinate = coordinate_variable(dataset_id, field.variable.variable_id, place);
  if (coordinate < 0) return;
  read_text_attribute(dataset_id, coordinate, "units", axis.units.bytes);
  read_text_attribute(dataset_id, coordinate, "standard_name", axis.standard_name.bytes);
  read_text_attribute(dataset_id, coordinate, "axis", axis.axis.bytes);
  std::size_t at = 0;
  for (std::size_t k = 0; k < firsts.size(); ++k) {
    if (!read_values(dataset_id, coordinate, firsts[k], values.subspan(at, counts[k]))) return;
    at += counts[k];
  }
  axis.found = 1;
}

void read_record_time(const read_field& field, record_time& time) {
  const int dataset_id = field.variable.dataset_id;
  time.found = 0;
  // The record dimension is the slowest, before the level's and the grid's.
  if (field.block.rank < 3) return;
  const int coordinate =
      coordinate_variable(dataset_id, field.variable.variable_id, field.block.rank - 1);
  if (coordinate < 0) return;
  read_text_attribute(dataset_id, coordinate, "units", time.units.bytes);
  read_text_attribute(dataset_id, coordinate, "calendar", time.calendar.bytes);
  time.found =
      read_values(dataset_id, coordinate, field.block.record, std::span(&time.value, 1)) ? 1 : 0;
}

void read_level(const read_field& field, level_coordinate& level) {
  const int dataset_id = field.variable.dataset_id;
  level.found = 0;
  // The level's dimension is the one before the grid's: of a 4-D variable
  // only, two places from the fastest.
  if (field.block.rank != most_dimensions) return;
  const int coordinate = coordinate_variable(dataset_id, field.variable.variable_id, 2);
  if (coordinate < 0) return;
  read_text_attribute(dataset_id, coordinate, "units", level.units.bytes);
  level.found =
      read_values(dataset_id, coordinate, field.block.level, std::span(&level.value, 1)) ? 1 : 0;
}

// The column runs of a field's block: where each begins along the
// dimension of the columns, and how many columns it has.
void column_runs(const field_block& block, std::array<std::size_t, 2>& counts) {
  const std::size_t place = grid_place(block);
  for (std::size_t k = 0; k < block.request_count; ++k) {
    const block_request& request = block.requests[k];
    counts[k] = block.order == storage_order::rows_then_columns ? request.count[place + 1]
                                                                : request.count[place];
  }
}

// A curvilinear grid's image (curvilinear_image.hpp), where its block's
// coordinates can be read; none where they cannot, and it is drawn in grid
// indices.
void place_curvilinear(const read_field& field, placed_image& image,
                       std::span<std::int32_t> pixels) {
  image = {};
  std::vector<double> latitudes;
  std::vector<double> longitudes;
  if (!read_block_coordinates(field.variable.dataset_id, field.variable.variable_id, field.block,
                              latitudes, longitudes)) {
    return;
  }
  image = place_cells(latitudes, longitudes, field.block.extent.columns, pixels)
              .value_or(placed_image{});
}

// How much of the labels a run reads: all a figure says, or what a summary
// says (the units, the record's time and the level's coordinate).
enum class label_reading { all, units_and_time };

// What a figure and a summary say of each field and of the dataset, once
// every field is read: what cannot be read here never costs the run its
// fields.
void read_labels(const run_plan& plan, const std::array<read_field, field_count>& fields,
                 int first_dataset, label_reading reading) {
  reader_memory& memory = plan.memory;
  const shared_layout layout{plan.request.field_capacity};
  read_global_text_attribute(first_dataset, "title", memory.dataset_title.bytes);
  for (std::size_t k = 0; k < field_count; ++k) {
    const read_field& field = fields[k];
    field_labels& labels = memory.labels[k];
    if (field.variable.name == nullptr) {  // not read
      labels = {};
      continue;
    }
    read_text_attribute(field.variable.dataset_id, field.variable.variable_id, "long_name",
                        labels.long_name.bytes);
    read_text_attribute(field.variable.dataset_id, field.variable.variable_id, "units",
                        labels.units.bytes);
    read_record_time(field, labels.time);
    read_level(field, labels.level);
    if (reading == label_reading::units_and_time) continue;
    const field_block& block = field.block;
    // A curvilinear grid's rows and columns have no coordinates of their
    // own: its block is drawn in grid indices, whatever 1-D variables lie
    // along them (a rotated grid's, a projection's).
    labels.placement = block.selection == point_selection::inside_box
                           ? grid_placement::curvilinear
                           : placement_of(field.variable.dataset_id, field.variable.variable_id);
    if (labels.placement == grid_placement::curvilinear) {
      labels.x.found = 0;
      labels.y.found = 0;
      place_curvilinear(
          field, labels.image,
          std::span(reinterpret_cast<std::int32_t*>(plan.shared.data() + layout.image_offset(k)),
                    shared_layout::image_capacity));
      continue;
    }
    const bool rows_first = block.order == storage_order::rows_then_columns;
    std::array<std::size_t, 2> counts{};
    column_runs(block, counts);
    const auto shared_axis = [&](std::size_t offset, std::size_t count) {
      return std::span(reinterpret_cast<double*>(plan.shared.data() + offset), count);
    };
    read_axis(field, rows_first ? 0 : 1, std::span(block.first_columns).first(block.request_count),
              std::span(counts).first(block.request_count), labels.x,
              shared_axis(layout.columns_offset(k), block.extent.columns));
    const std::size_t rows = block.extent.rows;
    read_axis(field, rows_first ? 1 : 0, std::span(&block.first_row, 1), std::span(&rows, 1),
              labels.y, shared_axis(layout.rows_offset(k), rows));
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
void describe_dataset(reader_memory& memory, const std::array<read_field, field_count>& fields,
                      int first_dataset) {
  dataset_description& description = memory.description;
  description.format = format_of(dataset_format_code(first_dataset));
  for (std::size_t k = 0; k < field_count; ++k) {
    variable_shape& shape = description.shapes[k];
    if (fields[k].variable.name == nullptr) {  // not read
      shape = {};
      continue;
    }
    const int rank =
        variable_dimensions(fields[k].variable.dataset_id, fields[k].variable.name, shape.lengths);
    shape.rank = std::max(rank, 0);
  }
}

void note_fields(const run_plan& plan, const std::array<read_field, field_count>& fields) {
  const shared_layout layout{plan.request.field_capacity};
  for (std::size_t k = 0; k < field_count; ++k) {
    const read_field& field = fields[k];
    if (field.variable.name == nullptr) {  // not read
      plan.memory.notes[k] = 0;
      continue;
    }
    const std::span<const float> values(
        reinterpret_cast<const float*>(plan.shared.data() + layout.values_offset(k)),
        field.block.extent.points());
    plan.memory.notes[k] =
        field.read_notes |
        notes_of(field.variable, field.block, plan.request.region, plan.request.decoding, values);
    if (field.points_without_area > 0) {
      plan.memory.notes[k] |= static_cast<std::uint32_t>(field_note::points_without_area);
    }
  }
}

// What is read once a record's fields are: the labels, notes and
// description asked for, and the stamps of the files read.
void finish_record(const run_plan& plan, const std::array<read_field, field_count>& fields,
                   const open_files& opened) {
  if (plan.request.asks_for(reader_extra::labels)) {
    read_labels(plan, fields, opened.first(), label_reading::all);
  } else if (plan.request.asks_for(reader_extra::units_and_time)) {
    read_labels(plan, fields, opened.first(), label_reading::units_and_time);
  }
  if (plan.request.asks_for(reader_extra::notes)) note_fields(plan, fields);
  if (plan.request.asks_for(reader_extra::description)) {
    describe_dataset(plan.memory, fields, opened.first());
  }
  opened.stamps().record(plan.memory);
}

// The record the owner asks for next, on the report socket; none once the
// owner ends the series (the socket's end) or says what is no such request.
std::optional<std::uint64_t> next_record_asked() {
  next_record_message asked{};
  auto* into = reinterpret_cast<char*>(&asked);
  std::size_t got = 0;
  while (got < sizeof asked) {
    const ssize_t n = ::read(run_report_descriptor, into + got, sizeof asked - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return asked.record;
}

}  // namespace

void read_run(const run_plan& plan) {
  const std::optional<run_names> names = names_of(plan.request);
  if (!names || shared_layout{plan.request.field_capacity}.bytes() > plan.shared.size()) {
    say_not_started(EPROTO, "start the reader");
    return;
  }
  std::vector<std::string_view> files;
  for (const std::string& file : names->files) {
    if (!file.empty()) files.emplace_back(file);
  }
  if (names->areas_file) files.emplace_back(*names->areas_file);
  if (names->mask_file) files.emplace_back(*names->mask_file);
  if (const auto failure =
          confine_run({.limits = plan.limits, .files = files, .filter = &plan.filter})) {
    say_not_started(failure->error_number, failure->what);
    return;
  }
  run_reports reports;
  open_files opened;
  std::array<read_field, field_count> fields{};
  record_pass pass{.record = static_cast<std::uint64_t>(plan.request.window.start[2] - 1),
                   .kind = pass_kind::first};
  for (;;) {
    if (!read_fields(plan, *names, opened, fields, reports, pass)) return;
    finish_record(plan, fields, opened);
    if (!reports.send_finished() || plan.request.series == record_series::one) return;
    const std::optional<std::uint64_t> next = next_record_asked();
    if (!next) return;
    pass = {.record = *next, .kind = pass_kind::next};
    reports.restart();
  }
}

}  // namespace sohc
