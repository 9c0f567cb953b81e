/*
 * Turns the texts of a run's options into a checked choice of what to read, and that choice into
 * the request for the dataset reader. An option's parser returns either its value or a text saying
 * what is wrong; read_variable and read_records_option pass on the fault of the parser they call.
 * A choice starts from sohc_stats_reading or default_reading; request_for then derives the window,
 * region, capacity and refusal texts from it, and files_read lists the files it needs.
 */
#include "fields/reading_choice.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "fields/field_table.hpp"

namespace sohc {
namespace {

constexpr double highest_latitude = 90;

// A number of the whole text, or nothing.
template <class Number>
std::optional<Number> number_of(std::string_view text) {
  // from_chars stops at the first character that does not fit, so "12x" would pass as 12 without
  // the test of `end`. It takes no leading space or plus sign, refuses a minus sign for an
  // unsigned type and reports a number out of range as an error.
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "LOW:HIGH" as two finite numbers.
std::optional<std::pair<double, double>> range_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto low = number_of<double>(text.substr(0, colon));
  const auto high = number_of<double>(text.substr(colon + 1));
  // from_chars reads "inf" and "nan" as numbers, hence the test for finite ones. A second colon
  // stays in the upper half and fails there: "1:2:3" gives no range.
  if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high)) return std::nullopt;
  return std::pair{*low, *high};
}

}  // namespace

// Also the yardstick that reads_as_sohc_stats compares other choices with, so a default changed
// here changes what counts as a plain reading.
reading_choice sohc_stats_reading() {
  reading_choice choice{.dataset = dataset_file_name,
                        .fields = {},
                        .record = 0,
                        .records = std::nullopt,
                        .level = std::nullopt,
                        .region = std::nullopt,
                        .grid = grid_reading::window,
                        .decoding = value_decoding::as_stored,
                        .weighting = point_weighting::none,
                        .cell_areas = {},
                        .mask = {},
                        .uses = {}};
  for (std::size_t k = 0; k < field_count; ++k) {
    choice.fields[k] = {.file = {}, .variable = field_table[k].variable_name};
  }
  return choice;
}

reading_choice default_reading() {
  reading_choice choice = sohc_stats_reading();
  // reads_as_sohc_stats does not look at the decoding, so this choice still counts as reading as
  // sohc_stats does.
  choice.decoding = value_decoding::cf;
  return choice;
}

option_reading<file_name> read_file_name(std::string_view text) {
  const std::filesystem::path path(text);
  if (text.empty()) return std::string("a file's name is empty");
  if (text.size() >= file_name_capacity) {
    return "a name longer than " + std::to_string(file_name_capacity - 1) + " bytes";
  }
  // A view may hold a NUL, which would end the name early wherever it is read as a C string.
  if (text.find('\0') != std::string_view::npos) return std::string("a name with a NUL byte");
  if (path.is_absolute()) return std::string("not a name in the directory: it is absolute");
  for (const auto& part : path) {
    // Whole parts are compared: "a/../b" is refused, while "a..b" is an ordinary name.
    if (part == "..") return std::string("not a name in the directory: it holds \"..\"");
  }
  return file_name{std::string(text)};
}

option_reading<named_variable> read_variable(std::string_view text) {
  // The first equals sign ends the role, so a variable's name may hold one: "sst=a=b" names the
  // variable "a=b".
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::string("expected ROLE=[FILE:]NAME");
  const std::string_view role = text.substr(0, equals);
  const std::optional<std::size_t> field = field_named(role);
  if (!field) {
    return "unknown role \"" + std::string(role) + "\": one of " +
           field_names_listed(list_ending::comma);
  }
  const auto choice = read_variable_in_file(text.substr(equals + 1));
  if (const auto* fault = std::get_if<std::string>(&choice)) return *fault;
  return named_variable{.field = *field, .choice = std::get<field_choice>(choice)};
}

option_reading<field_choice> read_variable_in_file(std::string_view text) {
  field_choice choice;
  // The last colon ends the file's name: files named after times hold
  // colons far more often than variables do.
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    // "run_00:30.nc:tos" gives the file run_00:30.nc and the variable tos. A text that begins with
    // its only colon is refused for its empty file name; one without a colon leaves the file
    // empty, which stands for the choice's dataset.
    const auto file = read_file_name(text.substr(0, colon));
    if (const auto* fault = std::get_if<std::string>(&file)) return *fault;
    choice.file = std::get<file_name>(file).text;
    text = text.substr(colon + 1);
  }
  if (text.empty()) return std::string("the variable's name is empty");
  if (text.size() >= variable_name_capacity) {
    return "a variable's name longer than " + std::to_string(variable_name_capacity - 1) + " bytes";
  }
  if (text.find('\0') != std::string_view::npos) return std::string("a name with a NUL byte");
  choice.variable = text;
  return choice;
}

option_reading<std::vector<std::size_t>> read_field_list(std::string_view text) {
  std::vector<std::size_t> fields;
  // The bound is inclusive so that the empty name after a trailing comma is seen and refused: in
  // "ohc," the second pass starts at 4, the text's length. After the last name `from` is one past
  // the length, which ends the loop. An empty text is refused as an empty name.
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string_view name = text.substr(from, comma - from);
    from = comma + 1;
    const std::optional<std::size_t> field = field_named(name);
    if (!field) return not_a_field(name);
    if (std::find(fields.begin(), fields.end(), *field) != fields.end()) {
      return '"' + std::string(name) + "\" is named twice";
    }
    fields.push_back(*field);
  }
  return fields;
}

reading_choice reading_only(reading_choice choice, const std::vector<std::size_t>& fields) {
  for (std::size_t k = 0; k < field_count; ++k) {
    const bool named = std::find(fields.begin(), fields.end(), k) != fields.end();
    choice.uses[k] = named ? field_use::read : field_use::left_out;
  }
  return choice;
}

option_reading<point_weighting> read_weighting(std::string_view text) {
  if (text == "area") return point_weighting::area;
  return std::string("expected area (each point weighted by its cell's area)");
}

option_reading<std::uint64_t> read_record(std::string_view text) {
  const auto record = number_of<std::uint64_t>(text);
  if (!record || *record >= std::uint64_t{1} << 31) {
    return std::string("expected a record's place, a whole number from 0");
  }
  return *record;
}

option_reading<record_range> read_record_range(std::string_view text) {
  if (text == "all") return record_range{.first = 0, .last = std::nullopt};
  const std::size_t colon = text.find(':');
  // Without a colon substr takes the whole text and `last` copies `first`, but the test below
  // still refuses it: one record is written "5:5", not "5".
  const auto first = read_record(text.substr(0, colon));
  const auto last = colon == std::string_view::npos ? first : read_record(text.substr(colon + 1));
  const auto* first_record = std::get_if<std::uint64_t>(&first);
  const auto* last_record = std::get_if<std::uint64_t>(&last);
  if (colon == std::string_view::npos || first_record == nullptr || last_record == nullptr) {
    return std::string("expected all, or FIRST:LAST, records' places from 0");
  }
  if (*first_record > *last_record) return std::string("FIRST is after LAST");
  return record_range{.first = *first_record, .last = *last_record};
}

option_reading<record_range> read_records_option(std::string_view text) {
  auto range = read_record_range(text);
  const auto* records = std::get_if<record_range>(&range);
  // The difference is one less than the count, so >= refuses a range of one record more than the
  // limit. "all" has no last record and passes, since how many it covers is not known here.
  if (records != nullptr && records->last &&
      *records->last - records->first >= most_series_records) {
    return "more than the " + std::to_string(most_series_records) +
           " records one run reads: read them in ranges, and --join their summaries";
  }
  return range;
}

option_reading<std::uint64_t> read_level(std::string_view text) {
  const auto level = number_of<std::uint64_t>(text);
  if (!level || *level >= std::uint64_t{1} << 31) {
    return std::string("expected a level's place, a whole number from 0");
  }
  return *level;
}

option_reading<geographic_box> read_region(std::string_view text) {
  const std::size_t comma = text.find(',');
  const auto latitudes =
      comma == std::string_view::npos ? std::nullopt : range_of(text.substr(0, comma));
  const auto longitudes =
      comma == std::string_view::npos ? std::nullopt : range_of(text.substr(comma + 1));
  if (!latitudes || !longitudes) {
    return std::string("expected LAT_MIN:LAT_MAX,LON_MIN:LON_MAX in degrees");
  }
  // Only latitudes must be in order. Longitudes are left as written because a box may run over the
  // circle's end: "-10:10,350:20" is taken, and bounds_in makes it 30 degrees wide.
  if (latitudes->first > latitudes->second || latitudes->first < -highest_latitude ||
      latitudes->second > highest_latitude) {
    return std::string("latitudes from the least to the greatest, within -90 to 90");
  }
  return geographic_box{.latitude_min = latitudes->first,
                        .latitude_max = latitudes->second,
                        .longitude_min = longitudes->first,
                        .longitude_max = longitudes->second};
}

reader_request request_for(const reading_choice& choice,
                           std::initializer_list<reader_extra> extras) {
  read_window window = field_window;
  // A range of records takes precedence over the single record, and only its first goes into the
  // window. Places count from 0 in a choice but from 1 in a window.
  const std::uint64_t record = choice.records ? choice.records->first : choice.record;
  window.start[2] = static_cast<std::int32_t>(record + 1);
  // A box wins over a whole-grid reading when a choice holds both.
  const region_kind region = choice.region                        ? region_kind::box
                             : choice.grid == grid_reading::whole ? region_kind::whole_grid
                                                                  : region_kind::window;
  // The names left empty here are filled in below. Without a level, the 0 given as its place is
  // paired with level_kind::none.
  reader_request request{.dataset = {},
                         .fields = {},
                         .window = window,
                         .region = region,
                         .box = choice.region.value_or(geographic_box{}),
                         .level_read = choice.level ? level_kind::index : level_kind::none,
                         .level = choice.level.value_or(0),
                         // A batch's or a figure's line says what would read
                         // a variable of another shape, but where it reads as
                         // sohc_stats does: then its line is sohc_stats's.
                         .refusals = reads_as_sohc_stats(choice)
                                         ? refusal_texts::as_the_library_says
                                         : refusal_texts::explained,
                         .decoding = choice.decoding,
                         .weighting = choice.weighting,
                         .cell_areas = {},
                         .mask = {},
                         .extras = bits_of(extras),
                         .field_capacity = field_capacity_for(choice),
                         .next = next_run::not_expected,
                         .series = choice.records ? record_series::many : record_series::one};
  request.dataset.assign(choice.dataset);
  // A field left out is asked for by no variable: the reader reads
  // nothing of it.
  for (std::size_t k = 0; k < field_count; ++k) {
    if (!choice.reads(k)) continue;
    request.fields[k].file.assign(choice.fields[k].file);
    request.fields[k].variable.assign(choice.fields[k].variable);
  }
  request.cell_areas.file.assign(choice.cell_areas.file);
  request.cell_areas.variable.assign(choice.cell_areas.variable);
  request.mask.file.assign(choice.mask.file);
  request.mask.variable.assign(choice.mask.variable);
  return request;
}

std::size_t field_capacity_for(const reading_choice& choice) {
  // Has to agree with the region that request_for picks: a box or the whole grid may need up to
  // largest_field_points, while the window is a fixed number of points.
  return choice.region || choice.grid == grid_reading::whole
             ? largest_field_points
             : static_cast<std::size_t>(grid_points);
}

bool reads_as_sohc_stats(const reading_choice& choice) {
  const reading_choice plain = sohc_stats_reading();
  // The decoding, the fields in use and the source of the cells' areas are left out of the
  // comparison; a reading weighted by area already differs in its weighting.
  bool same = choice.dataset == plain.dataset && choice.record == plain.record && !choice.records &&
              !choice.region && !choice.level && choice.grid == plain.grid &&
              choice.weighting == plain.weighting && choice.mask.variable.empty();
  for (std::size_t k = 0; k < field_count; ++k) {
    same = same && choice.fields[k].file.empty() &&
           choice.fields[k].variable == plain.fields[k].variable;
  }
  return same;
}

std::vector<std::string> files_read(const reading_choice& choice) {
  std::vector<std::string> files;
  for (std::size_t k = 0; k < field_count; ++k) {
    if (!choice.reads(k)) continue;
    const field_choice& field = choice.fields[k];
    // An empty file means the dataset. Fields that share a file add it once, in the order of first
    // use.
    const std::string& file = field.file.empty() ? choice.dataset : field.file;
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  // The cells' areas are opened after every field's file.
  const std::string& areas = choice.cell_areas.file;
  // A file of areas counts only when points are weighted by area; one named without that weighting
  // is not listed.
  if (choice.weighting == point_weighting::area && !areas.empty() &&
      std::find(files.begin(), files.end(), areas) == files.end()) {
    files.push_back(areas);
  }
  const std::string& mask = choice.mask.file;
  // An empty name adds nothing: there is no mask, or it names no file of its own.
  if (!mask.empty() && std::find(files.begin(), files.end(), mask) == files.end()) {
    files.push_back(mask);
  }
  return files;
}

}  // namespace sohc
