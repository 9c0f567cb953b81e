#include "dataset/cell_areas.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "cf/cf_axis.hpp"
#include "common/diagnostic.hpp"
#include "dataset/dataset_access.hpp"
#include "dataset/grid_quantity.hpp"

namespace sohc {
namespace {

// More coordinates than any grid a field is read from holds.
constexpr std::size_t longest_axis = std::size_t{1} << 24;
constexpr double full_circle = 360;
constexpr double pole = 90;
// The cell_measures entry of a cell's area: "area: VAR".
constexpr std::string_view area_measure = "area:";

double radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

// The variable the field's cell_measures names for its cells' areas, or
// none: "area: areacello volume: volcello" names areacello.
std::optional<std::string> area_named_by_measures(const field_variable& field) {
  std::array<char, 256> text{};
  read_text_attribute(field.dataset_id, field.variable_id, "cell_measures", text);
  const std::string_view measures(text.data());
  const std::size_t at = measures.find(area_measure);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = measures.substr(at + area_measure.size());
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  const std::string_view name = rest.substr(0, rest.find(' '));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

// Which horizontal axis the variable's dimension `place` places from its
// fastest is, by its coordinate variable's attributes, and that variable.
horizontal_axis axis_at(const field_variable& field, int place, int& coordinate) {
  coordinate = coordinate_variable(field.dataset_id, field.variable_id, place);
  if (coordinate < 0) return horizontal_axis::neither;
  std::array<char, 64> units{};
  std::array<char, 64> standard_name{};
  std::array<char, 8> axis{};
  read_text_attribute(field.dataset_id, coordinate, "units", units);
  read_text_attribute(field.dataset_id, coordinate, "standard_name", standard_name);
  read_text_attribute(field.dataset_id, coordinate, "axis", axis);
  return axis_named_by({.units = std::string_view(units.data()),
                        .standard_name = std::string_view(standard_name.data()),
                        .axis = std::string_view(axis.data())});
}

// A variable's `count` values, finite, or none.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): netCDF's own order of ids
std::optional<std::vector<double>> values_of(int dataset_id, int variable, std::size_t count) {
  if (count == 0 || count > 2 * longest_axis) return std::nullopt;
  std::vector<double> values(count);
  if (nc_get_var_double(dataset_id, variable, values.data()) != NC_NOERR) return std::nullopt;
  if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
    return std::nullopt;
  }
  return values;
}

// Each cell's edges along a coordinate: its bounds variable's (the
// coordinate's "bounds" attribute, of (n, 2) values), else midway between
// neighbouring points, the ends as far beyond as the next point is.
std::optional<std::vector<std::array<double, 2>>> edges_of(int dataset_id, int coordinate) {
  int dimension = -1;
  std::size_t length = 0;
  if (nc_inq_vardimid(dataset_id, coordinate, &dimension) != NC_NOERR ||
      nc_inq_dimlen(dataset_id, dimension, &length) != NC_NOERR || length > longest_axis) {
    return std::nullopt;
  }
  std::vector<std::array<double, 2>> edges(length);
  std::array<char, NC_MAX_NAME + 1> bounds_name{};
  read_text_attribute(dataset_id, coordinate, "bounds", bounds_name);
  int bounds = -1;
  int bounds_rank = 0;
  std::array<int, NC_MAX_VAR_DIMS> bounds_dimensions{};
  std::size_t bounds_length = 0;
  std::size_t vertices = 0;
  if (bounds_name[0] != '\0' && nc_inq_varid(dataset_id, bounds_name.data(), &bounds) == NC_NOERR &&
      nc_inq_varndims(dataset_id, bounds, &bounds_rank) == NC_NOERR && bounds_rank == 2 &&
      nc_inq_vardimid(dataset_id, bounds, bounds_dimensions.data()) == NC_NOERR &&
      nc_inq_dimlen(dataset_id, bounds_dimensions[0], &bounds_length) == NC_NOERR &&
      nc_inq_dimlen(dataset_id, bounds_dimensions[1], &vertices) == NC_NOERR &&
      bounds_length == length && vertices == 2) {
    const auto values = values_of(dataset_id, bounds, 2 * length);
    if (!values) return std::nullopt;
    for (std::size_t k = 0; k < length; ++k) edges[k] = {(*values)[2 * k], (*values)[2 * k + 1]};
    return edges;
  }
  const auto points = values_of(dataset_id, coordinate, length);
  if (!points) return std::nullopt;
  const std::vector<double>& c = *points;
  // Differences taken round the circle, so that a longitude stored across
  // 360 (..., 359.5, 0.5, ...) steps by one degree.
  const auto step = [&](std::size_t from, std::size_t to) {
    return std::remainder(c[to] - c[from], full_circle);
  };
  for (std::size_t k = 0; k < length; ++k) {
    const double before = k > 0 ? step(k - 1, k) : (length > 1 ? step(0, 1) : 0.0);
    const double after = k + 1 < length ? step(k, k + 1) : before;
    edges[k] = {c[k] - before / 2, c[k] + after / 2};
  }
  return edges;
}

// A band of latitude's share of the sphere: the difference of the sines of
// its edges, each within the poles. One row alone: any constant will do.
std::vector<double> latitude_weights(const std::vector<std::array<double, 2>>& edges) {
  std::vector<double> weights(edges.size(), 1.0);
  if (edges.size() < 2) return weights;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const double low = std::clamp(edges[k][0], -pole, pole);
    const double high = std::clamp(edges[k][1], -pole, pole);
    weights[k] = std::fabs(std::sin(radians(high)) - std::sin(radians(low)));
  }
  return weights;
}

// A column's width in degrees, taken round the circle as the steps between
// points are: bounds stored modulo 360 ([359, 0] for the last column of a
// one-degree grid) are one degree apart, not 359. One column alone: any
// constant will do.
std::vector<double> longitude_weights(const std::vector<std::array<double, 2>>& edges) {
  std::vector<double> weights(edges.size(), 1.0);
  if (edges.size() < 2) return weights;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    weights[k] = std::fabs(std::remainder(edges[k][1] - edges[k][0], full_circle));
  }
  return weights;
}

// The block's rows and columns as places along their dimensions.
struct block_places {
  std::vector<std::size_t> rows;
  std::vector<std::size_t> columns;
};

block_places places_of(const field_block& block) {
  block_places places;
  for (std::size_t r = 0; r < block.extent.rows; ++r) places.rows.push_back(block.first_row + r);
  const std::size_t place = grid_place(block);
  for (std::size_t k = 0; k < block.request_count; ++k) {
    const block_request& request = block.requests[k];
    const std::size_t count = block.order == storage_order::rows_then_columns
                                  ? request.count[place + 1]
                                  : request.count[place];
    for (std::size_t c = 0; c < count; ++c) places.columns.push_back(block.first_columns[k] + c);
  }
  return places;
}

int refuse(std::string& reason, std::string why) {
  reason = std::move(why);
  return field_refused;
}

// The areas on the sphere from the field's 1-D latitude and longitude.
int areas_from_coordinates(const field_variable& field, const field_block& block,
                           block_areas& areas, std::string& reason) {
  // A curvilinear grid's rows and columns have no latitude or longitude of
  // their own, and whatever 1-D variables lie along them (a rotated
  // grid's, a projection's) are not the coordinates its points, or a
  // region's, were found by: areas from them would weight other cells.
  if (block.selection == point_selection::inside_box ||
      placement_of(field.dataset_id, field.variable_id) == grid_placement::curvilinear) {
    return refuse(reason, std::string(field.name) +
                              ": no cell areas to weight it by (no cell_measures area variable; "
                              "its latitude and longitude are 2-D, a curvilinear grid's, which "
                              "give none): --cell-area [FILE:]VAR names them");
  }
  // The dimension of the grid's rows and of its columns, places from the
  // fastest.
  const bool rows_first = block.order == storage_order::rows_then_columns;
  int row_coordinate = -1;
  int column_coordinate = -1;
  const horizontal_axis row_axis = axis_at(field, rows_first ? 1 : 0, row_coordinate);
  const horizontal_axis column_axis = axis_at(field, rows_first ? 0 : 1, column_coordinate);
  const bool rows_are_latitude =
      row_axis == horizontal_axis::latitude && column_axis == horizontal_axis::longitude;
  const bool columns_are_latitude =
      row_axis == horizontal_axis::longitude && column_axis == horizontal_axis::latitude;
  if (!rows_are_latitude && !columns_are_latitude) {
    return refuse(reason, std::string(field.name) +
                              ": no cell areas to weight it by (no cell_measures area variable, "
                              "no 1-D latitude and longitude): --cell-area [FILE:]VAR names them");
  }
  const auto row_edges = edges_of(field.dataset_id, row_coordinate);
  const auto column_edges = edges_of(field.dataset_id, column_coordinate);
  if (!row_edges || !column_edges) {
    return refuse(reason, std::string(field.name) +
                              ": its latitudes or longitudes (or their bounds) are not finite "
                              "numbers to weight it by: --cell-area [FILE:]VAR names its areas");
  }
  const std::vector<double> row_weights =
      rows_are_latitude ? latitude_weights(*row_edges) : longitude_weights(*row_edges);
  const std::vector<double> column_weights =
      rows_are_latitude ? longitude_weights(*column_edges) : latitude_weights(*column_edges);
  const block_places places = places_of(block);
  const auto factors = [](const std::vector<std::size_t>& at, const std::vector<double>& weights,
                          std::vector<double>& taken) {
    taken.resize(at.size());
    for (std::size_t k = 0; k < at.size(); ++k) {
      taken[k] = at[k] < weights.size() ? weights[at[k]] : NAN;
    }
  };
  areas.layout = area_layout::rows_times_columns;
  factors(places.rows, row_weights, areas.rows);
  factors(places.columns, column_weights, areas.columns);
  return NC_NOERR;
}

// The areas from a variable of them over the field's grid: the block's
// requests taken over its two dimensions.
int areas_from_variable(const field_variable& field, const field_block& block,
                        const named_in_file& source, block_areas& areas, std::string& reason) {
  int variable_id = 0;
  if (nc_inq_varid(source.dataset_id, source.variable, &variable_id) != NC_NOERR) {
    return refuse(reason, std::string(field.name) + ": no variable " + quoted(source.variable) +
                              " in " + quoted(source.file) + " for its cell areas");
  }
  int field_rank = 0;
  int area_rank = 0;
  const auto field_grid = grid_lengths(field.dataset_id, field.variable_id, field_rank);
  const auto area_grid = grid_lengths(source.dataset_id, variable_id, area_rank);
  if (!field_grid || !area_grid || area_rank != 2 || *field_grid != *area_grid) {
    return refuse(reason, std::string(field.name) + ": its cell areas " + quoted(source.variable) +
                              " are not a grid of its own extent to weight it by");
  }
  const field_variable quantity{
      .dataset_id = source.dataset_id, .variable_id = variable_id, .name = source.variable};
  // A square grid's lengths match either way round; its names tell.
  if (const auto other_way = stored_the_other_way(field, quantity)) {
    return refuse(reason, std::string(field.name) + ": its cell areas " + quoted(source.variable) +
                              " are stored " + *other_way +
                              ", the other way round from its grid, to weight it by");
  }
  areas.layout = area_layout::per_point;
  return read_at_block(block, quantity, areas.points, reason);
}

}  // namespace

int cell_areas_of(const field_variable& field, const char* field_file, const field_block& block,
                  const std::optional<named_in_file>& named, block_areas& areas,
                  std::string& reason) {
  if (named) return areas_from_variable(field, block, *named, areas, reason);
  if (const auto measured = area_named_by_measures(field)) {
    int variable_id = 0;
    if (nc_inq_varid(field.dataset_id, measured->c_str(), &variable_id) != NC_NOERR) {
      return refuse(reason, std::string(field.name) + ": its cell_measures names " +
                                quoted(*measured) + ", which " + quoted(field_file) +
                                " does not hold: --cell-area FILE:" + *measured + " reads it");
    }
    return areas_from_variable(
        field, block,
        {.dataset_id = field.dataset_id, .variable = measured->c_str(), .file = field_file}, areas,
        reason);
  }
  return areas_from_coordinates(field, block, areas, reason);
}

}  // namespace sohc
