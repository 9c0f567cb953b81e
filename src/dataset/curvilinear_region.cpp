// The points of a box on a curvilinear grid may lie anywhere in it: each
// point's latitude and longitude are compared with the box as 1-D
// coordinates are (region_bounds.hpp), and the least and greatest row and
// column of the points inside bound the block read. A point whose
// longitude lies beyond two circles either way (a fill value, where a
// swath or a masked grid places no point) lies in no box; a latitude
// beyond the poles, or NaN, lies in none anyway. The coordinates are read
// in pieces of whole rows (parts of a row where a row is longer than a
// piece), each compared and dropped before the next.
#include "dataset/curvilinear_region.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "common/grid.hpp"
#include "dataset/repeated_columns.hpp"

namespace sohc {
namespace {

// The points of each coordinate a piece holds: 2 MiB of doubles.
constexpr std::size_t piece_points = std::size_t{1} << 18;
// Farther than any grid's longitudes run, in either sign.
constexpr double farthest_longitude = 720;

bool inside(const curvilinear_box& box, double latitude, double longitude) {
  return holds_latitude(box.bounds, latitude) && std::fabs(longitude) <= farthest_longitude &&
         holds_longitude(box.bounds, longitude);
}

// Both coordinates over one area, row after row.
struct coordinate_piece {
  grid_area area{};
  std::vector<double> latitudes;
  std::vector<double> longitudes;

  std::size_t at(std::size_t row, std::size_t column) const { return row * area.columns + column; }
};

int read_piece(const curvilinear_box& box, const grid_area& area, coordinate_piece& piece) {
  piece.area = area;
  piece.latitudes.resize(area.points());
  piece.longitudes.resize(area.points());
  const std::array<std::size_t, 2> start = {area.first_row, area.first_column};
  const std::array<std::size_t, 2> count = {area.rows, area.columns};
  if (const int status = nc_get_vara_double(box.dataset_id, box.latitude, start.data(),
                                            count.data(), piece.latitudes.data());
      status != NC_NOERR) {
    return status;
  }
  return nc_get_vara_double(box.dataset_id, box.longitude, start.data(), count.data(),
                            piece.longitudes.data());
}

// The rows a piece of `columns` columns takes: as many as piece_points
// holds, at least one.
std::size_t rows_a_piece(std::size_t columns) {
  return std::max<std::size_t>(1, piece_points / std::max<std::size_t>(columns, 1));
}

// A chunked coordinate's cache made to hold a whole row of its chunks,
// so that pieces of rows read in turn decompress each chunk once: the
// library's default cache holds a few MiB, less than a row of a large
// grid's chunks, and each piece across them would decompress every chunk
// of the row again. A row of chunks is at most the coordinate's grid.
void hold_a_row_of_chunks(int dataset_id, int coordinate) {
  int storage = NC_CONTIGUOUS;
  std::array<std::size_t, 2> chunk{};
  std::array<int, 2> dimensions{};
  std::size_t columns = 0;
  nc_type type = NC_NAT;
  std::size_t value_bytes = 0;
  if (nc_inq_var_chunking(dataset_id, coordinate, &storage, chunk.data()) != NC_NOERR ||
      storage != NC_CHUNKED || chunk[0] == 0 || chunk[1] == 0 ||
      nc_inq_vardimid(dataset_id, coordinate, dimensions.data()) != NC_NOERR ||
      nc_inq_dimlen(dataset_id, dimensions[1], &columns) != NC_NOERR ||
      nc_inq_vartype(dataset_id, coordinate, &type) != NC_NOERR ||
      nc_inq_type(dataset_id, type, nullptr, &value_bytes) != NC_NOERR) {
    return;
  }
  const std::size_t across = (columns + chunk[1] - 1) / chunk[1];
  const std::size_t bytes = across * chunk[0] * chunk[1] * value_bytes;
  std::size_t size = 0;
  std::size_t slots = 0;
  float preemption = 0;
  if (nc_get_var_chunk_cache(dataset_id, coordinate, &size, &slots, &preemption) != NC_NOERR ||
      bytes <= size) {
    return;
  }
  // Slots: a prime above the chunks the cache holds, as the library asks.
  nc_set_var_chunk_cache(dataset_id, coordinate, bytes, std::max(slots, 2 * across + 1),
                         preemption);
}

// Each piece of `area` read and visited in turn.
template <class Visit>
int for_each_piece(const curvilinear_box& box, const grid_area& area, Visit visit) {
  hold_a_row_of_chunks(box.dataset_id, box.latitude);
  hold_a_row_of_chunks(box.dataset_id, box.longitude);
  const std::size_t rows = rows_a_piece(area.columns);
  const std::size_t columns = std::min(area.columns, piece_points);
  coordinate_piece piece;
  for (std::size_t row = 0; row < area.rows; row += rows) {
    for (std::size_t column = 0; column < area.columns; column += columns) {
      const grid_area part{.first_row = area.first_row + row,
                           .rows = std::min(rows, area.rows - row),
                           .first_column = area.first_column + column,
                           .columns = std::min(columns, area.columns - column)};
      if (const int status = read_piece(box, part, piece); status != NC_NOERR) return status;
      visit(piece);
    }
  }
  return NC_NOERR;
}

}  // namespace

int repeated_grid_columns(const curvilinear_box& box, const grid_area& grid,
                          std::size_t& repeated) {
  repeated = 0;
  const std::size_t rows = grid.rows;
  const std::size_t columns = grid.columns;
  const std::size_t edge = std::min(widest_repeat, columns / 2);
  if (edge == 0) return NC_NOERR;
  // repeats[h - 1]: whether the last h columns are the first h again, at
  // every row read so far.
  std::array<bool, widest_repeat> repeats{};
  std::fill_n(repeats.begin(), edge, true);
  const std::size_t slab = rows_a_piece(edge);
  coordinate_piece leading;
  coordinate_piece trailing;
  for (std::size_t row = 0; row < rows; row += slab) {
    const std::size_t count = std::min(slab, rows - row);
    const grid_area first{.first_row = row, .rows = count, .first_column = 0, .columns = edge};
    grid_area last = first;
    last.first_column = columns - edge;
    if (const int status = read_piece(box, first, leading); status != NC_NOERR) return status;
    if (const int status = read_piece(box, last, trailing); status != NC_NOERR) return status;
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t width = 1; width <= edge; ++width) {
        for (std::size_t k = 0; k < width; ++k) {
          const std::size_t from = leading.at(r, k);
          const std::size_t again = trailing.at(r, edge - width + k);
          repeats[width - 1] = repeats[width - 1] &&
                               trailing.latitudes[again] == leading.latitudes[from] &&
                               same_longitude(leading.longitudes[from], trailing.longitudes[again],
                                              box.longitude_precision);
        }
      }
    }
  }
  repeated = repeated_columns(columns, repeats);
  return NC_NOERR;
}

int bounding_area(const curvilinear_box& box, const grid_area& grid, grid_area& area) {
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::size_t least_row = none;
  std::size_t greatest_row = 0;
  std::size_t least_column = none;
  std::size_t greatest_column = 0;
  const int status = for_each_piece(box, grid, [&](const coordinate_piece& piece) {
    for (std::size_t r = 0; r < piece.area.rows; ++r) {
      for (std::size_t c = 0; c < piece.area.columns; ++c) {
        const std::size_t k = piece.at(r, c);
        if (!inside(box, piece.latitudes[k], piece.longitudes[k])) continue;
        const std::size_t row = piece.area.first_row + r;
        const std::size_t column = piece.area.first_column + c;
        least_row = std::min(least_row, row);
        greatest_row = std::max(greatest_row, row);
        least_column = std::min(least_column, column);
        greatest_column = std::max(greatest_column, column);
      }
    }
  });
  if (status != NC_NOERR) return status;
  area = least_row == none ? grid_area{.first_row = 0, .rows = 0, .first_column = 0, .columns = 0}
                           : grid_area{.first_row = least_row,
                                       .rows = greatest_row - least_row + 1,
                                       .first_column = least_column,
                                       .columns = greatest_column - least_column + 1};
  return NC_NOERR;
}

int set_outside_missing(const curvilinear_box& box, const grid_area& area,
                        std::span<float> values) {
  if (values.size() < area.points()) return NC_EEDGE;
  return for_each_piece(box, area, [&](const coordinate_piece& piece) {
    const std::size_t first_row = piece.area.first_row - area.first_row;
    const std::size_t first_column = piece.area.first_column - area.first_column;
    for (std::size_t r = 0; r < piece.area.rows; ++r) {
      for (std::size_t c = 0; c < piece.area.columns; ++c) {
        const std::size_t k = piece.at(r, c);
        if (inside(box, piece.latitudes[k], piece.longitudes[k])) continue;
        values[(first_row + r) * area.columns + first_column + c] = missing_value;
      }
    }
  });
}

}  // namespace sohc
