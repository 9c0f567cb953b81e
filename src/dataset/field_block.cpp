// A box is found through the variable's coordinates: the latitudes in it
// form one run of rows in the dataset's order (latitudes are strictly
// monotonic), and the longitudes in it, taken modulo 360 eastward from the
// box's least, one run of columns, or two where the run wraps around the
// end of the stored longitudes (which must increase): each run is one
// library request, placed side by side in the grid.
#include "dataset/field_block.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "cf/cf_axis.hpp"
#include "dataset/dataset_access.hpp"

namespace sohc {
namespace {

constexpr int min_rank = 2;
constexpr int max_rank = 3;
constexpr double full_circle = 360;
// More coordinates than any grid a box is taken from holds.
constexpr std::size_t longest_coordinate = std::size_t{1} << 24;

// The status that refuses a variable of this rank and type before any read,
// or NC_NOERR. The window holds three dimensions and its block fills the
// whole grid only with the two fastest of them, so no other rank is read:
// the library is never asked for more (or other) values than the grid holds.
// Swappable by type, not by meaning: nc_type is an int; rank first.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
int refusal_status(int rank, nc_type type) {
  if (rank < min_rank) return NC_EEDGE;
  if (rank > max_rank) return NC_EMAXDIMS;
  if (type == NC_CHAR) return NC_ECHAR;
  return NC_NOERR;
}

int rank_and_type(int dataset_id, int variable_id, field_block& block) {
  if (const int status = nc_inq_varndims(dataset_id, variable_id, &block.rank);
      status != NC_NOERR) {
    return status;
  }
  nc_type type = NC_NAT;
  if (const int status = nc_inq_vartype(dataset_id, variable_id, &type); status != NC_NOERR) {
    return status;
  }
  block.type = type;
  return refusal_status(block.rank, type);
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

// A bound of the box as the coordinate's own type holds it: a float
// coordinate's 10.1 is the float nearest 10.1, so that a box whose bound
// is written as a grid point's coordinate holds that point. A bound beyond
// the floats stays as it is.
// Swappable by type, not by meaning: the dataset, then its variable.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
double in_coordinate_type(int dataset_id, int coordinate, double bound) {
  nc_type type = NC_NAT;
  const bool a_float = std::fabs(bound) <= std::numeric_limits<float>::max();
  if (nc_inq_vartype(dataset_id, coordinate, &type) != NC_NOERR || type != NC_FLOAT || !a_float) {
    return bound;
  }
  return static_cast<double>(static_cast<float>(bound));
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

// The latitudes in [least, greatest]: one run in the dataset's order.
std::optional<index_run> rows_in(const std::vector<double>& latitudes, double least,
                                 double greatest) {
  std::optional<index_run> run;
  for (std::size_t k = 0; k < latitudes.size(); ++k) {
    if (latitudes[k] < least || latitudes[k] > greatest) continue;
    if (!run) run = index_run{k, 0};
    ++run->count;
  }
  return run;
}

// How far east of `from` a longitude lies, in [0, 360).
double east_of(double from, double longitude) {
  const double distance = std::fmod(longitude - from, full_circle);
  return distance < 0 ? distance + full_circle : distance;
}

// The longitudes in the box, eastward from its least: one run of
// increasing indices, or two where the run wraps around the end.
std::vector<index_run> columns_in(const std::vector<double>& longitudes, double least,
                                  double greatest) {
  const double span = greatest - least;
  const double width = span >= 0 && span <= full_circle ? span : east_of(0, span);
  std::vector<std::pair<double, std::size_t>> inside;
  for (std::size_t k = 0; k < longitudes.size(); ++k) {
    const double east = east_of(least, longitudes[k]);
    if (east <= width) inside.emplace_back(east, k);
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

std::string box_text(const geographic_box& box) {
  std::array<char, 128> text{};
  std::snprintf(text.data(), text.size(), "%g:%g,%g:%g", box.latitude_min, box.latitude_max,
                box.longitude_min, box.longitude_max);
  return text.data();
}

// One request of `rows` rows from `first_row` and a run of columns, in the
// variable's order of dimensions.
block_request request_for(const field_block& block, index_run columns, std::size_t column_in_grid) {
  const std::size_t rows = block.extent.rows;
  block_request request{.start = {}, .count = {}, .first_column = column_in_grid};
  const std::size_t place = block.rank == max_rank ? 1 : 0;
  if (block.rank == max_rank) {
    request.start[0] = block.record;
    request.count[0] = 1;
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

}  // namespace

int plan_window(int dataset_id, int variable_id, const read_window& window, storage_order order,
                field_block& block) {
  if (const int status = rank_and_type(dataset_id, variable_id, block); status != NC_NOERR) {
    return status;
  }
  const auto at = [](std::int32_t one_based) { return static_cast<std::size_t>(one_based - 1); };
  const auto length = [](std::int32_t extent) { return static_cast<std::size_t>(extent); };
  block.extent = {.rows = static_cast<std::uint32_t>(window.extent[1]),
                  .columns = static_cast<std::uint32_t>(window.extent[0])};
  block.order = order;
  block.first_row = at(window.start[1]);
  block.first_columns = {at(window.start[0]), 0};
  block.record = block.rank == max_rank ? at(window.start[2]) : 0;
  block.request_count = 1;
  block_request& request = block.requests[0];
  request.first_column = 0;
  if (order == storage_order::rows_then_columns) {
    // Slowest dimension first, 0-based: the window's r fastest entries
    // reversed.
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

storage_order storage_order_of(int dataset_id, int variable_id) {
  const auto coordinates = coordinates_of(dataset_id, variable_id);
  return coordinates ? coordinates->order : storage_order::rows_then_columns;
}

int plan_box(int dataset_id, int variable_id, const geographic_box& box, const read_window& window,
             std::size_t capacity, field_block& block, std::string& reason) {
  if (const int status = rank_and_type(dataset_id, variable_id, block); status != NC_NOERR) {
    return status;
  }
  const auto refuse = [&](std::string why) {
    reason = std::move(why);
    return field_refused;
  };
  const auto coordinates = coordinates_of(dataset_id, variable_id);
  if (!coordinates)
    return refuse("no 1-D latitude and longitude coordinates to find the region by");
  const auto latitudes = values_of(dataset_id, coordinates->latitude);
  const auto longitudes = values_of(dataset_id, coordinates->longitude);
  if (!latitudes || !strictly_monotonic(*latitudes) || !longitudes ||
      !std::is_sorted(longitudes->begin(), longitudes->end(), std::less_equal<>())) {
    return refuse(
        "latitudes that are not strictly monotonic or longitudes that do not increase, "
        "to find the region by");
  }
  const int latitude = coordinates->latitude;
  const int longitude = coordinates->longitude;
  const auto rows = rows_in(*latitudes, in_coordinate_type(dataset_id, latitude, box.latitude_min),
                            in_coordinate_type(dataset_id, latitude, box.latitude_max));
  const std::vector<index_run> columns =
      columns_in(*longitudes, in_coordinate_type(dataset_id, longitude, box.longitude_min),
                 in_coordinate_type(dataset_id, longitude, box.longitude_max));
  if (!rows || columns.empty()) return refuse("no point in the region " + box_text(box));
  if (columns.size() > block.requests.size()) {
    return refuse("longitudes that go round the circle more than once, to find the region by");
  }
  std::size_t column_count = 0;
  for (const index_run& run : columns) column_count += run.count;
  if (column_count > shared_layout::axis_capacity || rows->count > shared_layout::axis_capacity ||
      rows->count * column_count > capacity) {
    return refuse("more points in the region " + box_text(box) + " than a field may hold");
  }
  block.extent = {.rows = static_cast<std::uint32_t>(rows->count),
                  .columns = static_cast<std::uint32_t>(column_count)};
  block.order = coordinates->order;
  block.first_row = rows->first;
  block.record = block.rank == max_rank ? static_cast<std::size_t>(window.start[2] - 1) : 0;
  block.request_count = columns.size();
  std::size_t column_in_grid = 0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    block.requests[k] = request_for(block, columns[k], column_in_grid);
    block.first_columns[k] = columns[k].first;
    column_in_grid += columns[k].count;
  }
  return NC_NOERR;
}

}  // namespace sohc
