// A box is found through the variable's coordinates. With 1-D ones, the
// latitudes in it form one run of rows in the dataset's order (latitudes
// are strictly monotonic), and the longitudes in it, taken modulo 360
// eastward from the box's least, one run of columns, or two where the run
// wraps around the end of the stored longitudes (which must increase):
// each run is one library request, placed side by side in the grid. With
// the 2-D ones of a curvilinear grid, the block that bounds the points in
// the box is one request (curvilinear_region.hpp). Either way, trailing
// columns that repeat leading ones are left out (repeated_columns.hpp).
#include "dataset/field_block.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "cf/cf_axis.hpp"
#include "common/diagnostic.hpp"
#include "dataset/dataset_access.hpp"
#include "dataset/region_bounds.hpp"
#include "dataset/repeated_columns.hpp"

namespace sohc {
namespace {

constexpr int min_rank = 2;
// The most dimensions of a variable read without a level.
constexpr int max_rank = 3;
// More coordinates than any grid a box is taken from holds.
constexpr std::size_t longest_coordinate = std::size_t{1} << 24;

// The lengths of the variable's dimensions, slowest first; none where
// they cannot be told.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): netCDF's own order of ids
std::vector<std::size_t> lengths_of(int dataset_id, int variable_id, int rank) {
  if (rank < 0 || rank > most_dimensions) return {};
  std::array<int, most_dimensions> dimensions{};
  if (nc_inq_vardimid(dataset_id, variable_id, dimensions.data()) != NC_NOERR) return {};
  std::vector<std::size_t> lengths(static_cast<std::size_t>(rank));
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    if (nc_inq_dimlen(dataset_id, dimensions[k], &lengths[k]) != NC_NOERR) return {};
  }
  return lengths;
}

// "1 record", "2 records".
std::string counted(std::size_t count, const char* thing) {
  return std::to_string(count) + ' ' + thing + (count == 1 ? "" : "s");
}

std::string dimensions_text(std::size_t rows, std::size_t columns) {
  return std::to_string(rows) + 'x' + std::to_string(columns);
}

// A refusal of the variable's shape: the library's own status, or (where
// the run explains) the library's text with what the variable is and what
// reads it, "NetCDF: NC_MAX_DIMS exceeded (\"thetao\" has 4 dimensions: ...)".
int shape_refusal(const block_choice& choice, int status, const std::string& why,
                  std::string& reason) {
  if (choice.refusals == refusal_texts::as_the_library_says) return status;
  reason = std::string(nc_strerror(status)) + " (" + quoted(choice.name) + ' ' + why + ")";
  return field_refused;
}

// The rank and type of the variable into `block`, its record and level
// checked against its dimensions. The window holds three dimensions and its
// block fills the whole grid only with the two fastest of them, so no other
// rank is read (but one of four, where a level is chosen): the library is
// never asked for more (or other) values than the grid holds.
int rank_and_type(int dataset_id, int variable_id, const block_choice& choice, field_block& block,
                  std::string& reason) {
  if (const int status = nc_inq_varndims(dataset_id, variable_id, &block.rank);
      status != NC_NOERR) {
    return status;
  }
  nc_type type = NC_NAT;
  if (const int status = nc_inq_vartype(dataset_id, variable_id, &type); status != NC_NOERR) {
    return status;
  }
  block.type = type;
  block.selection = point_selection::whole_block;
  const bool leveled = choice.level_read == level_kind::index;
  if (block.rank < min_rank) return NC_EEDGE;
  if (block.rank == most_dimensions && !leveled) {
    return shape_refusal(choice, NC_EMAXDIMS,
                         "has 4 dimensions, (time, level, rows, columns): --level K reads its "
                         "level K",
                         reason);
  }
  if (block.rank > most_dimensions) return NC_EMAXDIMS;
  if (leveled && block.rank != most_dimensions) {
    return shape_refusal(choice, NC_EINVALCOORDS,
                         "has " + std::to_string(block.rank) +
                             " dimensions, no level: --level reads one of (time, level, rows, "
                             "columns)",
                         reason);
  }
  if (type == NC_CHAR) return NC_ECHAR;
  block.record = block.rank >= max_rank ? choice.record : 0;
  block.level = leveled ? choice.level : 0;
  if (choice.refusals == refusal_texts::as_the_library_says || block.rank < max_rank) {
    return NC_NOERR;
  }
  const std::vector<std::size_t> lengths = lengths_of(dataset_id, variable_id, block.rank);
  if (lengths.empty()) return NC_NOERR;
  if (block.record >= lengths[0]) {
    return shape_refusal(choice, NC_EINVALCOORDS,
                         "has " + counted(lengths[0], "record") + ", from 0; record " +
                             std::to_string(block.record) + " is beyond them",
                         reason);
  }
  if (leveled && block.level >= lengths[1]) {
    return shape_refusal(choice, NC_EINVALCOORDS,
                         "has " + counted(lengths[1], "level") + ", from 0; level " +
                             std::to_string(block.level) + " is beyond them",
                         reason);
  }
  return NC_NOERR;
}

template <std::size_t capacity>
std::string_view text_in(const std::array<char, capacity>& text) {
  return {text.data()};
}

// What the coordinate variable of the variable's dimension `place` places
// from its fastest says it is; neither where there is none.
horizontal_axis axis_of(int dataset_id, int variable_id, int place, int& coordinate) {
  coordinate = coordinate_variable(dataset_id, variable_id, place);
  if (coordinate < 0) return horizontal_axis::neither;
  std::array<char, 64> units{};
  std::array<char, 64> standard_name{};
  std::array<char, 8> axis{};
  read_text_attribute(dataset_id, coordinate, "units", units);
  read_text_attribute(dataset_id, coordinate, "standard_name", standard_name);
  read_text_attribute(dataset_id, coordinate, "axis", axis);
  return axis_named_by(
      {.units = text_in(units), .standard_name = text_in(standard_name), .axis = text_in(axis)});
}

// The variable's latitude and longitude coordinates among its last two
// dimensions, and whether longitude is the slower of them.
struct horizontal_coordinates {
  int latitude = -1;
  int longitude = -1;
  storage_order order = storage_order::rows_then_columns;
};

std::optional<horizontal_coordinates> coordinates_of(int dataset_id, int variable_id) {
  int fastest = -1;
  int second = -1;
  const horizontal_axis last = axis_of(dataset_id, variable_id, 0, fastest);
  const horizontal_axis second_to_last = axis_of(dataset_id, variable_id, 1, second);
  if (second_to_last == horizontal_axis::latitude && last == horizontal_axis::longitude) {
    return horizontal_coordinates{second, fastest, storage_order::rows_then_columns};
  }
  if (second_to_last == horizontal_axis::longitude && last == horizontal_axis::latitude) {
    return horizontal_coordinates{fastest, second, storage_order::columns_then_rows};
  }
  return std::nullopt;
}

std::optional<std::vector<double>> values_of(int dataset_id, int coordinate) {
  int dimension = -1;
  std::size_t length = 0;
  if (nc_inq_vardimid(dataset_id, coordinate, &dimension) != NC_NOERR ||
      nc_inq_dimlen(dataset_id, dimension, &length) != NC_NOERR || length == 0 ||
      length > longest_coordinate) {
    return std::nullopt;
  }
  std::vector<double> values(length);
  if (!read_leading_values(dataset_id, coordinate, values)) return std::nullopt;
  if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
    return std::nullopt;
  }
  return values;
}

bool strictly_monotonic(const std::vector<double>& values) {
  bool rising = true;
  bool falling = true;
  for (std::size_t k = 1; k < values.size(); ++k) {
    rising = rising && values[k] > values[k - 1];
    falling = falling && values[k] < values[k - 1];
  }
  return rising || falling;
}

struct index_run {
  std::size_t first;
  std::size_t count;
};

// The latitudes in the box: one run in the dataset's order.
std::optional<index_run> rows_in(const std::vector<double>& latitudes,
                                 const region_bounds& bounds) {
  std::optional<index_run> run;
  for (std::size_t k = 0; k < latitudes.size(); ++k) {
    if (!holds_latitude(bounds, latitudes[k])) continue;
    if (!run) run = index_run{k, 0};
    ++run->count;
  }
  return run;
}

// The longitudes in the box, eastward from its least: one run of
// increasing indices, or two where the run wraps around the end.
std::vector<index_run> columns_in(std::span<const double> longitudes, const region_bounds& bounds) {
  std::vector<std::pair<double, std::size_t>> inside;
  for (std::size_t k = 0; k < longitudes.size(); ++k) {
    if (!holds_longitude(bounds, longitudes[k])) continue;
    inside.emplace_back(east_of(bounds.longitude_least, longitudes[k]), k);
  }
  std::sort(inside.begin(), inside.end());
  std::vector<index_run> runs;
  for (const auto& [east, index] : inside) {
    if (!runs.empty() && runs.back().first + runs.back().count == index) {
      ++runs.back().count;
    } else {
      runs.push_back({index, 1});
    }
  }
  return runs;
}

// How many trailing longitudes are leading ones a circle on.
std::size_t repeated_longitudes(const std::vector<double>& longitudes,
                                coordinate_precision precision) {
  const std::size_t count = longitudes.size();
  std::array<bool, widest_repeat> repeats{};
  for (std::size_t width = 1; width <= widest_repeat && width <= count; ++width) {
    bool all = true;
    for (std::size_t k = 0; k < width; ++k) {
      all = all && same_longitude(longitudes[k], longitudes[count - width + k], precision);
    }
    repeats[width - 1] = all;
  }
  return repeated_columns(count, repeats);
}

std::string variable_name(int dataset_id, int variable_id) {
  std::array<char, NC_MAX_NAME + 1> name{};
  if (nc_inq_varname(dataset_id, variable_id, name.data()) != NC_NOERR) return {};
  return name.data();
}

// "(j, i)": the names of the variable's last two dimensions.
std::string grid_dimensions_text(int dataset_id, int variable_id) {
  int rank = 0;
  if (nc_inq_varndims(dataset_id, variable_id, &rank) != NC_NOERR || rank < 2 ||
      rank > most_dimensions) {
    return {};
  }
  std::array<int, most_dimensions> dimensions{};
  if (nc_inq_vardimid(dataset_id, variable_id, dimensions.data()) != NC_NOERR) return {};
  std::string text = "(";
  const auto last = static_cast<std::size_t>(rank - 1);
  for (const int dimension : {dimensions[last - 1], dimensions[last]}) {
    std::array<char, NC_MAX_NAME + 1> name{};
    if (nc_inq_dimname(dataset_id, dimension, name.data()) != NC_NOERR) return {};
    text += (text.size() > 1 ? ", " : "") + std::string(name.data());
  }
  return text + ")";
}

// "\"lat\", the latitudes of \"tos\",": what a refusal of a coordinate
// names first.
std::string coordinate_named(int dataset_id, int coordinate, const char* what,
                             const char* variable) {
  return quoted(variable_name(dataset_id, coordinate)) + ", the " + what + " of " +
         quoted(variable) + ",";
}

// What reads a grid whose region cannot be found, as a refusal ends.
constexpr const char* whole_grid_reads_it = ": --whole-grid reads the grid whole";
// What reads a region larger than a field.
constexpr const char* smaller_box_reads_it = ": a smaller box reads part of it";

// Whether a block of `rows` by `columns` is more than a field holds.
bool beyond_a_field(std::size_t rows, std::size_t columns, std::size_t capacity) {
  return rows > shared_layout::axis_capacity || columns > shared_layout::axis_capacity ||
         rows * columns > capacity;
}

std::string region_too_large(const geographic_box& box, const std::string& extent,
                             std::size_t capacity) {
  return "more points in the region " + box_text(box) + " (" + extent +
         ") than a field may hold (" + std::to_string(shared_layout::axis_capacity) +
         " rows or columns, " + std::to_string(capacity) + " points)" + smaller_box_reads_it;
}

std::string number_text(double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%g", value);
  return text.data();
}

// One request of `rows` rows from `first_row` and a run of columns, in the
// variable's order of dimensions: after the record and the level, one
// each, where it has them.
block_request request_for(const field_block& block, index_run columns, std::size_t column_in_grid) {
  const std::size_t rows = block.extent.rows;
  block_request request{.start = {}, .count = {}, .first_column = column_in_grid};
  const std::size_t place = grid_place(block);
  if (place >= 1) {
    request.start[0] = block.record;
    request.count[0] = 1;
  }
  if (place >= 2) {
    request.start[1] = block.level;
    request.count[1] = 1;
  }
  if (block.order == storage_order::rows_then_columns) {
    request.start[place] = block.first_row;
    request.count[place] = rows;
    request.start[place + 1] = columns.first;
    request.count[place + 1] = columns.count;
  } else {
    request.start[place] = columns.first;
    request.count[place] = columns.count;
    request.start[place + 1] = block.first_row;
    request.count[place + 1] = rows;
  }
  return request;
}

// Why a whole grid of `rows` x `columns` cannot be read, if it cannot: the
// shared memory holds `capacity` points a field and the coordinates of
// axis_capacity rows and as many columns, so a grid of one row and more
// columns than that is refused for its columns, not for its points.
std::optional<std::string> whole_grid_refusal(std::size_t rows, std::size_t columns,
                                              std::size_t capacity) {
  const std::string most_of_an_axis = std::to_string(shared_layout::axis_capacity);
  if (rows == 0 || columns == 0) return "which holds no point";
  if (rows > shared_layout::axis_capacity) {
    return "more rows than a field may have (" + most_of_an_axis + ")";
  }
  if (columns > shared_layout::axis_capacity) {
    return "more columns than a field may have (" + most_of_an_axis + ")";
  }
  if (rows * columns > capacity) {
    return "more points than a field may hold (" + std::to_string(capacity) + ")";
  }
  return std::nullopt;
}

}  // namespace

int plan_window(int dataset_id, int variable_id, const read_window& window,
                const block_choice& choice, storage_order order, field_block& block,
                std::string& reason) {
  if (const int status = rank_and_type(dataset_id, variable_id, choice, block, reason);
      status != NC_NOERR) {
    return status;
  }
  const auto at = [](std::int32_t one_based) { return static_cast<std::size_t>(one_based - 1); };
  const auto length = [](std::int32_t extent) { return static_cast<std::size_t>(extent); };
  block.extent = {.rows = static_cast<std::uint32_t>(window.extent[1]),
                  .columns = static_cast<std::uint32_t>(window.extent[0])};
  block.order = order;
  block.first_row = at(window.start[1]);
  block.first_columns = {at(window.start[0]), 0};
  block.request_count = 1;
  if (choice.refusals == refusal_texts::explained) {
    const std::vector<std::size_t> lengths = lengths_of(dataset_id, variable_id, block.rank);
    const std::size_t place = grid_place(block);
    const bool rows_first = order == storage_order::rows_then_columns;
    if (lengths.size() == place + 2) {
      const std::size_t rows = lengths[rows_first ? place : place + 1];
      const std::size_t columns = lengths[rows_first ? place + 1 : place];
      if (rows < block.first_row + block.extent.rows ||
          columns < block.first_columns[0] + block.extent.columns) {
        return shape_refusal(choice, NC_EEDGE,
                             "has a grid of " + dimensions_text(rows, columns) +
                                 ", smaller than the window's " +
                                 dimensions_text(block.extent.rows, block.extent.columns) +
                                 ": --whole-grid reads it whole",
                             reason);
      }
    }
  }
  block_request& request = block.requests[0];
  if (order == storage_order::rows_then_columns && block.rank <= max_rank) {
    // Slowest dimension first, 0-based: the window's r fastest entries
    // reversed.
    request.first_column = 0;
    for (int k = 0; k < block.rank; ++k) {
      const auto from = static_cast<std::size_t>(block.rank - 1 - k);
      request.start[static_cast<std::size_t>(k)] = at(window.start[from]);
      request.count[static_cast<std::size_t>(k)] = length(window.extent[from]);
    }
    return NC_NOERR;
  }
  request = request_for(block, {at(window.start[0]), length(window.extent[0])}, 0);
  return NC_NOERR;
}

int plan_whole_grid(int dataset_id, int variable_id, const block_choice& choice,
                    storage_order order, std::size_t capacity, field_block& block,
                    std::string& reason) {
  if (const int status = rank_and_type(dataset_id, variable_id, choice, block, reason);
      status != NC_NOERR) {
    return status;
  }
  const std::vector<std::size_t> lengths = lengths_of(dataset_id, variable_id, block.rank);
  const std::size_t place = grid_place(block);
  if (lengths.size() != place + 2) return NC_EBADDIM;
  const bool rows_first = order == storage_order::rows_then_columns;
  const std::size_t rows = lengths[rows_first ? place : place + 1];
  const std::size_t columns = lengths[rows_first ? place + 1 : place];
  if (const auto why = whole_grid_refusal(rows, columns, capacity)) {
    reason = quoted(choice.name) + " has a grid of " + dimensions_text(rows, columns) + ", " + *why;
    return field_refused;
  }
  block.extent = {.rows = static_cast<std::uint32_t>(rows),
                  .columns = static_cast<std::uint32_t>(columns)};
  block.order = order;
  block.first_row = 0;
  block.first_columns = {0, 0};
  block.request_count = 1;
  block.requests[0] = request_for(block, {0, columns}, 0);
  return NC_NOERR;
}

storage_order storage_order_of(int dataset_id, int variable_id) {
  const auto coordinates = coordinates_of(dataset_id, variable_id);
  return coordinates ? coordinates->order : storage_order::rows_then_columns;
}

grid_placement placement_of(int dataset_id, int variable_id) {
  if (!coordinates_of(dataset_id, variable_id) &&
      two_dimensional_coordinates(dataset_id, variable_id)) {
    return grid_placement::curvilinear;
  }
  return grid_placement::along_axes;
}

namespace {

// A box through the variable's 1-D coordinates.
int plan_box_along_axes(int dataset_id, const horizontal_coordinates& coordinates,
                        const geographic_box& box, const block_choice& choice, std::size_t capacity,
                        field_block& block, std::string& reason) {
  const auto refuse = [&](std::string why) {
    reason = std::move(why);
    return field_refused;
  };
  const int latitude = coordinates.latitude;
  const int longitude = coordinates.longitude;
  const std::string latitudes_named =
      coordinate_named(dataset_id, latitude, "latitudes", choice.name);
  const std::string longitudes_named =
      coordinate_named(dataset_id, longitude, "longitudes", choice.name);
  const auto latitudes = values_of(dataset_id, latitude);
  const auto longitudes = values_of(dataset_id, longitude);
  for (const auto& [values, named] :
       {std::pair{&latitudes, &latitudes_named}, std::pair{&longitudes, &longitudes_named}}) {
    if (!*values) {
      return refuse(*named + " cannot be read as finite numbers, to find the region by" +
                    whole_grid_reads_it);
    }
  }
  if (!strictly_monotonic(*latitudes)) {
    return refuse(latitudes_named + " are not strictly monotonic, to find the region by" +
                  whole_grid_reads_it);
  }
  if (!std::is_sorted(longitudes->begin(), longitudes->end(), std::less_equal<>())) {
    return refuse(longitudes_named + " do not increase, to find the region by" +
                  whole_grid_reads_it);
  }
  const coordinate_precision longitude_precision = precision_of(dataset_id, longitude);
  const region_bounds bounds =
      bounds_in(box, precision_of(dataset_id, latitude), longitude_precision);
  const std::size_t repeated = repeated_longitudes(*longitudes, longitude_precision);
  const auto rows = rows_in(*latitudes, bounds);
  const std::vector<index_run> columns =
      columns_in(std::span(*longitudes).first(longitudes->size() - repeated), bounds);
  if (!rows || columns.empty()) return refuse("no point in the region " + box_text(box));
  if (columns.size() > block.requests.size()) {
    return refuse(longitudes_named + " go round the circle more than once (" +
                  number_text(longitudes->front()) + " to " + number_text(longitudes->back()) +
                  "), to find the region by" + whole_grid_reads_it);
  }
  std::size_t column_count = 0;
  for (const index_run& run : columns) column_count += run.count;
  if (beyond_a_field(rows->count, column_count, capacity)) {
    return refuse(region_too_large(box, dimensions_text(rows->count, column_count), capacity));
  }
  block.extent = {.rows = static_cast<std::uint32_t>(rows->count),
                  .columns = static_cast<std::uint32_t>(column_count)};
  block.order = coordinates.order;
  block.first_row = rows->first;
  block.request_count = columns.size();
  std::size_t column_in_grid = 0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    block.requests[k] = request_for(block, columns[k], column_in_grid);
    block.first_columns[k] = columns[k].first;
    column_in_grid += columns[k].count;
  }
  return NC_NOERR;
}

// A box through the 2-D coordinates of a curvilinear grid: the block that
// bounds its points, in the variable's storage order.
int plan_curvilinear_box(int dataset_id, const grid_coordinates& coordinates,
                         const geographic_box& box, const block_choice& choice,
                         std::size_t capacity, field_block& block, std::string& reason) {
  const auto refuse = [&](std::string why) {
    reason = std::move(why);
    return field_refused;
  };
  const std::vector<std::size_t> lengths = lengths_of(dataset_id, coordinates.latitude, 2);
  if (lengths.size() != 2) return NC_EBADDIM;
  const std::size_t rows = lengths[0];
  const std::size_t columns = lengths[1];
  if (rows == 0 || columns == 0) return refuse("no point in the region " + box_text(box));
  if (rows > largest_field_points || columns > largest_field_points ||
      rows * columns > largest_field_points) {
    return refuse(coordinate_named(dataset_id, coordinates.latitude, "2-D latitudes", choice.name) +
                  " cover a grid of " + dimensions_text(rows, columns) +
                  ", more points than a region is found among (" +
                  std::to_string(largest_field_points) +
                  "): without --region the window's corner is read");
  }
  const coordinate_precision longitude_precision = precision_of(dataset_id, coordinates.longitude);
  const curvilinear_box found{
      .dataset_id = dataset_id,
      .latitude = coordinates.latitude,
      .longitude = coordinates.longitude,
      .bounds = bounds_in(box, precision_of(dataset_id, coordinates.latitude), longitude_precision),
      .longitude_precision = longitude_precision};
  const grid_area whole{.first_row = 0, .rows = rows, .first_column = 0, .columns = columns};
  std::size_t repeated = 0;
  if (const int status = repeated_grid_columns(found, whole, repeated); status != NC_NOERR) {
    return status;
  }
  grid_area own = whole;
  own.columns -= repeated;
  grid_area area{};
  if (const int status = bounding_area(found, own, area); status != NC_NOERR) return status;
  if (area.rows == 0) return refuse("no point in the region " + box_text(box));
  if (beyond_a_field(area.rows, area.columns, capacity)) {
    return refuse(region_too_large(
        box, dimensions_text(area.rows, area.columns) + ", the block of the grid that bounds them",
        capacity));
  }
  block.extent = {.rows = static_cast<std::uint32_t>(area.rows),
                  .columns = static_cast<std::uint32_t>(area.columns)};
  block.order = storage_order::rows_then_columns;
  block.first_row = area.first_row;
  block.first_columns = {area.first_column, 0};
  block.request_count = 1;
  block.requests[0] = request_for(block, {area.first_column, area.columns}, 0);
  block.selection = point_selection::inside_box;
  block.box = found;
  return NC_NOERR;
}

}  // namespace

int plan_box(int dataset_id, int variable_id, const geographic_box& box, const block_choice& choice,
             std::size_t capacity, field_block& block, std::string& reason) {
  if (const int status = rank_and_type(dataset_id, variable_id, choice, block, reason);
      status != NC_NOERR) {
    return status;
  }
  if (const auto coordinates = coordinates_of(dataset_id, variable_id)) {
    return plan_box_along_axes(dataset_id, *coordinates, box, choice, capacity, block, reason);
  }
  if (const auto coordinates = two_dimensional_coordinates(dataset_id, variable_id)) {
    return plan_curvilinear_box(dataset_id, *coordinates, box, choice, capacity, block, reason);
  }
  reason = quoted(choice.name) + " has no latitude and longitude to find the region by: no 1-D " +
           "ones along " + grid_dimensions_text(dataset_id, variable_id) +
           ", no one pair of 2-D ones over them (named by its coordinates attribute, or alone " +
           "in the dataset)" + whole_grid_reads_it;
  return field_refused;
}

}  // namespace sohc
