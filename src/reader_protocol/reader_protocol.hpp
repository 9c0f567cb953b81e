// Everything the reader program and its owner say to each other, and the
// memory they share: the one place both sides take it from. Messages are
// framed as common/messages.hpp frames everything.
//
// Two processes and one conversation per run:
// - The reader program (sohc_reader) is started once by its owner with
//   owner_channel_descriptor, a Unix socket to the owner, and the number
//   of the shared memory segment (a reader_memory) as its one argument. It
//   loads and prepares the netCDF and HDF5 libraries, and reports `ready`
//   on the socket (or `not_started`). It opens no dataset while it serves
//   runs; the owner's last run (next_run::not_expected) it reads itself,
//   as a run's process does, and ends with it.
// - For each run the owner sends a reader_request on the socket, with two
//   descriptors: its end of a Unix socket new to this run, for the run's
//   reports (and, to a run of a series of records, the owner's
//   next_record_message), and the run's working directory. The reader
//   program ends the run before (its process killed and reaped, whatever
//   it was doing) and forks a new process for this one, which confines
//   itself to the files the request names in that directory, reads them
//   into the shared memory and reports each step on the run's socket, in
//   the order of run_conversation below; the first failing step is the
//   last report.
//   Nothing a run does can reach another run's socket or its memory: a run
//   starts only once the one before has ended.
// - The owner takes only the messages the conversation expects, in their
//   order, each within the run's deadline; anything else ends the run as a
//   reader that dies does.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/grid.hpp"
#include "common/read_window.hpp"

namespace sohc {

// The reader program's socket to its owner.
inline constexpr int owner_channel_descriptor = 3;
// In a run's process: the run's report pipe (the socket closed).
inline constexpr int run_report_descriptor = 3;

enum class reader_message : std::uint32_t {
  // The owner to the reader program: read in this run (a reader_request),
  // with the run's report pipe and working directory.
  run_request,
  // The reader program to its owner, once, before any run: it is ready (a
  // reader_ready_message), or it cannot be started (a
  // reader_not_started_message). `not_started` also as a run's first
  // report, when the run's process cannot be started or confined.
  ready,
  not_started,
  // A run's reports, each a step_outcome.
  dataset_opened,
  variable_found,
  field_read,
  // The run's last report: every field's statistics are computed, and the
  // labels and the description read when asked; no payload.
  finished,
};

// A text within a message: NUL-terminated. One from the reader is taken
// only if it is printable ASCII, as every text of the library is.
template <std::size_t capacity>
struct wire_text {
  std::array<char, capacity> bytes{};

  // Copies what fits; false when the text had to be cut.
  bool assign(std::string_view text);
  // The text, if it ends in the array.
  std::optional<std::string_view> whole() const;
  // The text, if it is one line of printable ASCII that ends in the array.
  std::optional<std::string_view> printable() const;
  // The text up to its end, or the whole array where it holds no end: the
  // bytes of an untrusted writer, read no further than the array.
  std::string_view up_to_end() const;
};

// A file's name in the run's directory (NAME_MAX and its end), and a
// variable's (the netCDF library's NC_MAX_NAME and its end).
inline constexpr std::size_t file_name_capacity = 256;
inline constexpr std::size_t variable_name_capacity = 257;

// What a run reads beyond the fields, as bits of reader_request::extras.
enum class reader_extra : std::uint32_t {
  // What a figure and a summary say of each field and of the dataset:
  // labels, units, coordinates, the record's time, the title; read after
  // the last field.
  labels = 1U << 0,
  // The dataset's format and each variable's shape, after the last field.
  description = 1U << 1,
  // What a field holds that its reader may not expect (field_note), after
  // the last field.
  notes = 1U << 2,
  // Of the labels, what a summary says of each field: its units and the
  // record's time (read with `labels` too).
  units_and_time = 1U << 3,
};
// The bits of `extras`.
constexpr std::uint32_t bits_of(std::initializer_list<reader_extra> extras) {
  std::uint32_t bits = 0;
  for (const reader_extra extra : extras) bits |= static_cast<std::uint32_t>(extra);
  return bits;
}

// Which block of each variable a run reads.
enum class region_kind : std::uint32_t {
  // The window's block, sohc_stats's: in the variable's own storage order
  // however its values are taken (a variable stored (..., longitude,
  // latitude) is noted, not turned).
  window,
  // The points whose latitude and longitude lie in the box (bounds
  // inclusive; longitudes modulo 360, eastward from the least to the
  // greatest), each point once where the grid's last columns repeat its
  // first. By 1-D coordinates: rows in the dataset's order of latitudes,
  // columns eastward from longitude_min, whatever order the variable
  // stores them in. By the 2-D coordinates of a curvilinear grid: the block
  // of the grid that bounds those points, in its storage order, every
  // other point of it missing_value.
  box,
  // The variable's whole grid, its last two dimensions, whatever their
  // extent (up to largest_field_points): decoded, a variable stored (...,
  // longitude, latitude) as (latitude, longitude); as stored, in its own
  // storage order.
  whole_grid,
};

// Which level a run reads of a variable of four dimensions (time, level,
// rows, columns): none, and such a variable is refused as sohc_stats
// refuses it; or the one at `level`.
enum class level_kind : std::uint32_t { none, index };

// What a run says of a variable it cannot read for its shape (one of
// another rank, a grid smaller than the window, a record or level beyond
// its dimension): the library's text alone, as sohc_stats says it, or that
// text with what the variable is and the option that reads it.
enum class refusal_texts : std::uint32_t { as_the_library_says, explained };
struct geographic_box {
  double latitude_min;
  double latitude_max;
  double longitude_min;
  double longitude_max;
};

// How values are taken from their variable.
// Whether a run also weights each field's valid points by their cells'
// areas (area-weighted mean and standard deviation beside the six).
enum class point_weighting : std::uint32_t { none, area };

enum class value_decoding : std::uint32_t {
  // As stored, converted to single precision by the library; a variable
  // of another type than float that declares packing (scale_factor or
  // add_offset) is refused.
  as_stored,
  // As the CF conventions say (sohc_batch's and sohc_quicklook's default):
  // unpacked as (float)((double)raw * scale_factor + add_offset);
  // _FillValue, missing_value, values outside valid_min, valid_max or
  // valid_range, and NaN become missing_value. A variable that declares
  // none of those attributes, or only a _FillValue or missing_value that is
  // missing_value itself, is read as stored, by the same library calls, and
  // only its NaN become missing_value: on sohc_stats's own layout, exactly
  // as_stored.
  cf,
};

// One field's variable, and its file in the run's directory (empty: the
// dataset). A field of no variable is not read: its file is not opened,
// its steps are reported as done, its extent is empty.
struct field_source {
  wire_text<file_name_capacity> file;
  wire_text<variable_name_capacity> variable;
};

// Whether the owner expects to ask for another run after this one: then
// the reader makes the next run's process ready while it waits.
enum class next_run : std::uint32_t { not_expected, expected };

// Whether a run reads one record, or a series of them with its files
// opened once: after each `finished` the run waits on its report socket
// for a next_record_message, reads that record and reports the whole
// conversation again (its open and look-ups already done, reported as
// done); the socket's end ends it.
enum class record_series : std::uint32_t { one, many };
struct next_record_message {
  std::uint64_t record;  // 0-based
};

// What one run reads: the request as the owner makes it, sends it and the
// run's process reads by.
struct reader_request {
  wire_text<file_name_capacity> dataset;         // in the run's working directory
  std::array<field_source, field_count> fields;  // in reading order
  // The block of a window region; of a box or a whole grid, its record
  // only (start[2]).
  read_window window;
  region_kind region;
  geographic_box box;
  level_kind level_read;
  std::uint64_t level;  // with level_kind::index, 0-based
  refusal_texts refusals;
  value_decoding decoding;
  point_weighting weighting;
  // With point_weighting::area, the variable of the cells' areas and its
  // file (empty: the dataset); no variable: the field's cell_measures, else
  // its 1-D coordinates.
  field_source cell_areas;
  // A mask every field is read through, and its file (empty: each field's
  // own); no variable: none.
  field_source mask;
  std::uint32_t extras;  // reader_extra bits
  // The points a field may hold in the shared memory (shared_layout).
  std::uint64_t field_capacity;
  next_run next;
  record_series series;

  bool asks_for(reader_extra extra) const {
    return (extras & static_cast<std::uint32_t>(extra)) != 0;
  }
  // Whether field k is read at all.
  bool reads_field(std::size_t field) const {
    return !fields[field].variable.whole().value_or("").empty();
  }
  // The file of field k, as named in the directory.
  std::string_view file_of(std::size_t field) const {
    const auto file = fields[field].file.whole();
    return file && !file->empty() ? *file : dataset.whole().value_or("");
  }
  // The file of the cells' areas (the dataset where it names none).
  std::string_view cell_areas_file() const {
    const auto file = cell_areas.file.whole();
    return file && !file->empty() ? *file : dataset.whole().value_or("");
  }
  // The mask's own file; empty where each field's file holds it.
  std::string_view mask_file() const { return mask.file.whole().value_or(""); }
};

struct reader_ready_message {
  // The library's texts for a run whose reader dies during a step: for an
  // HDF5-based dataset, and for any other.
  wire_text<128> hdf5_death;
  wire_text<128> other_death;
  // Each run's bounds: its process's CPU time, and the time its owner
  // waits for its reports.
  std::int64_t cpu_seconds;
  std::int64_t wall_seconds;
};

struct reader_not_started_message {
  std::int32_t error_number;
  wire_text<32> what;  // "start the reader", "confine the reader", ...
  // Why, where no error number tells it (empty where one does).
  wire_text<256> reason;
};

// The step of a run that a report ends, as the failure lines name it.
enum class dataset_step { open, lookup, read };

struct step_outcome {
  std::int32_t status;      // the library's status, NC_NOERR (0) on success
  std::int32_t dataset_id;  // the identifier of the open file the step used
  // The open: the field whose file could not be opened, cell_areas_field
  // for the cells' areas', mask_field for the mask's, or no_field for the
  // dataset.
  std::int32_t field;
  // The library's text of a failure's status, or the reader's own reason
  // for refusing a field.
  wire_text<256> text;
};
inline constexpr std::int32_t no_field = -1;
// The open: the file of the cells' areas, or of the mask, could not be
// opened.
inline constexpr std::int32_t cell_areas_field = static_cast<std::int32_t>(field_count);
inline constexpr std::int32_t mask_field = cell_areas_field + 1;

// The reports of one run, in the only order they may come: the open, the
// look-up and the read of each field in reading order, then `finished`.
// A `not_started` may come in place of the first.
struct run_report {
  reader_message type;
  dataset_step step;  // the step the report ends (`finished`: after the last read)
};
inline constexpr std::size_t run_report_count = 2 + 2 * field_count;
inline constexpr std::array<run_report, run_report_count> run_conversation = [] {
  std::array<run_report, run_report_count> reports{};
  std::size_t k = 0;
  reports[k++] = {reader_message::dataset_opened, dataset_step::open};
  for (std::size_t field = 0; field < field_count; ++field) {
    reports[k++] = {reader_message::variable_found, dataset_step::lookup};
    reports[k++] = {reader_message::field_read, dataset_step::read};
  }
  reports[k] = {reader_message::finished, dataset_step::read};
  return reports;
}();

// The memory a run's process fills, shared with the owner: a
// reader_memory, then each field's values and the coordinates of its rows
// and columns, where shared_layout places them. Texts are NUL-terminated
// and empty where the dataset has none. They come from the reader, so
// their user treats them as untrusted: texts as any bytes, numbers as any
// values.

// A field's grid as read: `rows` rows of `columns` values, row after row
// (the rows along latitude, or along the variable's second-to-last
// dimension; the columns along longitude, or its last).
struct grid_extent {
  std::uint32_t rows;
  std::uint32_t columns;

  std::size_t points() const { return std::size_t{rows} * columns; }
};

// A horizontal axis of the field: the coordinate variable of its dimension
// (the one-dimensional variable named as the dimension) and its attributes
// that tell what it is; its values at the rows or columns read lie in the
// shared memory.
struct axis_coordinate {
  static constexpr std::size_t text_capacity = 64;
  std::int32_t found;  // 0 where the dimension has no coordinate variable
  wire_text<text_capacity> units;
  wire_text<text_capacity> standard_name;
  wire_text<text_capacity> axis;
};
// The time of the record read: the record dimension's coordinate variable.
struct record_time {
  static constexpr std::size_t text_capacity = 128;
  std::int32_t found;  // 0 where there is none
  double value;        // at the record read
  wire_text<text_capacity> units;
  wire_text<text_capacity> calendar;
};
// The level a 4-D field was read at, where its dimension has a coordinate
// variable: its value there and its units.
struct level_coordinate {
  static constexpr std::size_t text_capacity = 128;
  std::int32_t found;  // 0 where there is none
  double value;
  wire_text<text_capacity> units;
};
// How the field's grid lies on the globe, as its coordinates place it.
enum class grid_placement : std::uint32_t {
  // Along its rows and columns, by their 1-D coordinates (x and y), or by
  // nothing the reader found.
  along_axes,
  // By 2-D latitude and longitude over its rows and columns (a curvilinear
  // grid): no row or column has one latitude or longitude, and a box's
  // block has no coordinates along its rows and columns (x and y are not
  // found).
  curvilinear,
};
// A curvilinear grid's cells where their 2-D coordinates put them: a
// regular longitude-latitude image of `columns` x `rows` pixels of `step`
// degrees from (west, south), each holding the index of its cell in the
// field's values (-1: none), in the field's axis memory
// (shared_layout::image_offset). Found 0 where there is none.
struct placed_image {
  std::int32_t found;
  std::uint32_t columns;
  std::uint32_t rows;
  double west;
  double south;
  double step;
};
struct field_labels {
  static constexpr std::size_t capacity = 256;
  wire_text<capacity> long_name;
  wire_text<capacity> units;
  axis_coordinate x;  // along the columns
  axis_coordinate y;  // along the rows
  record_time time;
  level_coordinate level;
  grid_placement placement;
  placed_image image;  // of a curvilinear grid
};

// What a field holds that its reader may not expect, as bits.
enum class field_note : std::uint32_t {
  holds_nan = 1U << 0,
  holds_fill_value = 1U << 1,        // its declared _FillValue, other than missing_value
  holds_missing_value = 1U << 2,     // its declared missing_value, other than missing_value
  larger_than_read = 1U << 3,        // its horizontal dimensions reach beyond the block read
  stored_longitude_first = 1U << 4,  // its coordinates show (..., longitude, latitude)
  points_without_area = 1U << 5,     // valid points whose cell has no area (weighted by 0)
  // Decoded, a value that no attribute marks missing became missing_value
  // itself (unpacked to it, or stored as it where another value is the
  // fill), which the statistics count missing as they count every one.
  valid_value_at_marker = 1U << 6,
};

// What a dataset is, as a batch's summary shows it: its format and the
// shape of each field's variable.
enum class dataset_format : std::int32_t {
  unknown,
  classic,
  offset64,               // 64-bit offset
  cdf5,                   // 64-bit data
  netcdf4,                // HDF5-based
  netcdf4_classic_model,  // HDF5-based, the classic data model
};
struct variable_shape {
  std::int32_t rank;  // 0 where it was not found
  // The four fastest dimensions, slowest first: (time, level, rows,
  // columns), (0, time, rows, columns), (0, 0, rows, columns).
  std::array<std::uint64_t, 4> lengths;

  // Of a variable of three or four dimensions, whose first is time.
  std::uint64_t records() const {
    return rank == 3 || rank == 4 ? lengths[lengths.size() - static_cast<std::size_t>(rank)] : 0;
  }
  std::uint64_t rows() const { return lengths[2]; }
  std::uint64_t columns() const { return lengths[3]; }
};
struct dataset_description {
  dataset_format format;  // of the dataset, or of the first field's file
  std::array<variable_shape, field_count> shapes;
};

// A file a run read, as the run found it through the descriptor it opened:
// which file (device and inode), its length and the times its contents and
// its inode last changed. Two stamps alike are one state of one file.
struct file_stamp {
  std::uint64_t device;
  std::uint64_t inode;
  std::uint64_t bytes;
  std::int64_t modified_seconds;
  std::int64_t modified_nanoseconds;
  std::int64_t changed_seconds;
  std::int64_t changed_nanoseconds;

  bool operator==(const file_stamp&) const = default;
};

// The stamp of the file `status` describes.
inline file_stamp stamp_from(const struct stat& status) {
  return {.device = status.st_dev,
          .inode = status.st_ino,
          .bytes = static_cast<std::uint64_t>(status.st_size),
          .modified_seconds = status.st_mtim.tv_sec,
          .modified_nanoseconds = status.st_mtim.tv_nsec,
          .changed_seconds = status.st_ctim.tv_sec,
          .changed_nanoseconds = status.st_ctim.tv_nsec};
}

// The most files a run reads: one a field, and the cells' areas.
inline constexpr std::size_t most_files_read = field_count + 1;

struct weighted_stats {
  double mean;
  double std_dev;
};

struct reader_memory {
  std::array<grid_extent, field_count> extents;
  std::array<field_stats, field_count> statistics;
  std::array<std::uint32_t, field_count> notes;  // field_note bits
  std::array<field_labels, field_count> labels;
  wire_text<field_labels::capacity> dataset_title;  // the dataset's "title"
  dataset_description description;
  // The files the run read, in the order it opened them, each as it was
  // when opened and still was once every field was read; none where one
  // changed meanwhile, or a run did not get to the end.
  std::array<file_stamp, most_files_read> stamps;
  std::uint32_t stamp_count;
  // With point_weighting::area: each field's area-weighted mean and
  // standard deviation.
  std::array<weighted_stats, field_count> weighted;
};

// Where each field's values and coordinates lie in the shared memory, for
// fields of at most `field_capacity` points and axes of at most
// axis_capacity rows or columns.
struct shared_layout {
  static constexpr std::size_t axis_capacity = 65536;
  std::size_t field_capacity;

  std::size_t values_offset(std::size_t field) const {
    return header_bytes() + field * field_capacity * sizeof(float);
  }
  std::size_t columns_offset(std::size_t field) const {
    return values_offset(field_count) + 2 * field * axis_capacity * sizeof(double);
  }
  std::size_t rows_offset(std::size_t field) const {
    return columns_offset(field) + axis_capacity * sizeof(double);
  }
  std::size_t bytes() const { return columns_offset(field_count); }
  // A curvilinear grid's image takes the room of its axes, which it has
  // none of.
  std::size_t image_offset(std::size_t field) const { return columns_offset(field); }
  static constexpr std::size_t image_capacity =
      2 * axis_capacity * sizeof(double) / sizeof(std::int32_t);

 private:
  static constexpr std::size_t header_bytes() {
    constexpr std::size_t alignment = 64;
    return (sizeof(reader_memory) + alignment - 1) / alignment * alignment;
  }
};

// The most points a field of a box region or a whole grid may hold: more
// than a 1/12-degree global grid's 4320 x 2160.
inline constexpr std::size_t largest_field_points = std::size_t{1} << 24;

template <std::size_t capacity>
bool wire_text<capacity>::assign(std::string_view text) {
  bytes.fill('\0');
  text.copy(bytes.data(), std::min(text.size(), capacity - 1));
  return text.size() < capacity;
}

template <std::size_t capacity>
std::optional<std::string_view> wire_text<capacity>::whole() const {
  const auto end = std::find(bytes.begin(), bytes.end(), '\0');
  if (end == bytes.end()) return std::nullopt;
  return std::string_view(bytes.data(), static_cast<std::size_t>(end - bytes.begin()));
}

template <std::size_t capacity>
std::string_view wire_text<capacity>::up_to_end() const {
  const auto end = std::find(bytes.begin(), bytes.end(), '\0');
  return {bytes.data(), static_cast<std::size_t>(end - bytes.begin())};
}

template <std::size_t capacity>
std::optional<std::string_view> wire_text<capacity>::printable() const {
  std::size_t length = 0;
  while (length < capacity && bytes[length] != '\0') {
    const auto c = static_cast<unsigned char>(bytes[length]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    ++length;
  }
  if (length == capacity) return std::nullopt;
  return std::string_view(bytes.data(), length);
}

}  // namespace sohc
