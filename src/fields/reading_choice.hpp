// What a batch or a figure reads in each directory, as the user names it:
// the dataset's file, each field's variable and the file that holds it,
// the record, the region, and how values are decoded. sohc_batch and
// sohc_quicklook take the same options for it; with none of them they
// read what sohc_stats reads, its values decoded as the CF conventions
// say: on sohc_stats's own layout, whose variables declare nothing
// decoding changes values by and hold no NaN, exactly its values.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/option_reading.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

struct field_choice {
  std::string file;  // in the directory; empty: the dataset
  std::string variable;
};

// Whether a role's field is read: each is, unless the user leaves it out
// (--fields): a file holding one variable is read once for its one role.
enum class field_use : std::uint8_t { read, left_out };

// What of each variable's grid is read: sohc_stats's window at its
// origin, or the whole grid (its last two dimensions).
enum class grid_reading { window, whole };

// The records one run reads in turn, its files opened once: from `first`
// to `last` inclusive (0-based), or to the variable's last record.
struct record_range {
  std::uint64_t first;
  std::optional<std::uint64_t> last;  // none: every record from `first`
};
// The most records one run reads: a century of days, each a set of rows
// its batch holds until the run ends. A longer series is read in ranges,
// and their summaries joined.
inline constexpr std::uint64_t most_series_records = 40000;
// The last record of every record from `first` of a variable of `records`
// records (a variable of none, or of fewer: `first` alone).
constexpr std::uint64_t last_of_every_record(std::uint64_t first, std::uint64_t records) {
  return records == 0 || records - 1 < first ? first : records - 1;
}

struct reading_choice {
  std::string dataset;
  std::array<field_choice, field_count> fields;  // in the field table's order
  std::uint64_t record = 0;
  // A series of records (--records), in place of the one `record`.
  std::optional<record_range> records;
  // The level read of a variable of four dimensions (time, level, rows,
  // columns); none: such a variable is refused.
  std::optional<std::uint64_t> level;
  std::optional<geographic_box> region;
  grid_reading grid = grid_reading::window;
  value_decoding decoding = value_decoding::as_stored;
  // Each field's valid points also weighted by their cells' areas: from
  // `cell_areas` where it names a variable, else the field's cell_measures
  // or its 1-D coordinates.
  point_weighting weighting = point_weighting::none;
  field_choice cell_areas;
  // Each field read through the mask `mask` names (no variable: none).
  field_choice mask;
  std::array<field_use, field_count> uses{};  // in the field table's order

  bool reads(std::size_t field) const { return uses[field] == field_use::read; }
};

// sohc_stats's reading: its dataset, the table's variables, record 0, its
// window, values as stored.
reading_choice sohc_stats_reading();
// What sohc_batch and sohc_quicklook read without reading options:
// sohc_stats's reading, its values decoded (--as-stored: sohc_stats's).
reading_choice default_reading();

// "NAME": a file's name in the directory, not outside it (not absolute, no
// "..").
struct file_name {
  std::string text;
};
option_reading<file_name> read_file_name(std::string_view text);
// "ROLE=[FILE:]NAME", ROLE one of the field table's names.
struct named_variable {
  std::size_t field;  // in the field table
  field_choice choice;
};
option_reading<named_variable> read_variable(std::string_view text);
// "[FILE:]NAME".
option_reading<field_choice> read_variable_in_file(std::string_view text);
// "ROLE,ROLE...": roles of the field table, each once, in the order given.
option_reading<std::vector<std::size_t>> read_field_list(std::string_view text);
// `choice` reading only the roles `fields` names.
reading_choice reading_only(reading_choice choice, const std::vector<std::size_t>& fields);
// "area".
option_reading<point_weighting> read_weighting(std::string_view text);
// "N", a whole number from 0.
option_reading<std::uint64_t> read_record(std::string_view text);
// "all" or "FIRST:LAST", whole numbers from 0, FIRST no greater than LAST:
// any such range (a summary's, joined from several runs' ranges)...
option_reading<record_range> read_record_range(std::string_view text);
// ...and, for --records, one that one run reads (most_series_records).
option_reading<record_range> read_records_option(std::string_view text);
// "K", a whole number from 0.
option_reading<std::uint64_t> read_level(std::string_view text);
// "LAT_MIN:LAT_MAX,LON_MIN:LON_MAX" in degrees.
option_reading<geographic_box> read_region(std::string_view text);

// The reader's request for `choice`, with `extras` besides.
reader_request request_for(const reading_choice& choice,
                           std::initializer_list<reader_extra> extras);
// The points a field of `choice` may hold.
std::size_t field_capacity_for(const reading_choice& choice);
// Whether `choice` reads as sohc_stats reads: its dataset, variables
// (those of the fields it reads),
// record and window, unweighted, its values decoded or not (a variable
// that declares nothing decoding changes values by is read as stored
// either way), so that a run of it fails with sohc_stats's lines.
bool reads_as_sohc_stats(const reading_choice& choice);

// The files a run of `choice` reads, each once, in the order it opens them:
// each field's read, in the field table's order (the dataset for a field that
// names no file of its own), then the cells' areas' where they are
// weighted by a file of their own, then the mask's where it has one.
std::vector<std::string> files_read(const reading_choice& choice);

}  // namespace sohc
