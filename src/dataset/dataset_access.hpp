// Reading the tool's input fields through the netCDF library. These calls
// return the library's status (NC_NOERR on success); they run in the reader
// process, which reports each outcome to the run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/grid.hpp"
#include "common/read_window.hpp"

namespace sohc {

// Opens the dataset read-only, after the checks made before the library
// sees it: the header of a classic-family file, what an HDF5-based one names.
int try_open_dataset(const char* path, int& dataset_id);

// Finds the variable `variable_name`.
int try_lookup_variable(int dataset_id, const char* variable_name, int& variable_id);

// Reads the block given by `window` of the variable straight into `grid`,
// converted to single precision, as sohc_stats reads a field. Only ranks 2
// and 3 are read; packed values are refused (block_reading.hpp).
int try_read_variable(int dataset_id, int variable_id, const read_window& window, field_grid& grid);

// The library's format of the open dataset (one of NC_FORMAT_*), or -1.
int dataset_format_code(int dataset_id);

// The lengths of the variable's dimensions, slowest first, into `lengths`
// (the slowest ones left out of a rank above its size); the variable's
// rank, or -1 when it cannot be told.
int variable_dimensions(int dataset_id, const char* variable_name,
                        std::span<std::uint64_t> lengths);

// The library's text of a status.
const char* status_text(int status);

// Copies the text attribute `name` of the variable into `text`, cut to fit
// and NUL-terminated; empty when there is no such text attribute.
void read_text_attribute(int dataset_id, int variable_id, const char* name, std::span<char> text);
// The same for an attribute of the dataset itself.
void read_global_text_attribute(int dataset_id, const char* name, std::span<char> text);

// The numeric values of the attribute `name` of the variable, as doubles;
// none where it is missing, not numeric or longer than `most`.
std::vector<double> read_numeric_attribute(int dataset_id, int variable_id, const char* name,
                                           std::size_t most);

// The coordinate variable of the variable's dimension `place` places from
// its fastest (0: the fastest): the one-dimensional variable over that
// dimension named as it is; -1 when the variable or the coordinate variable
// is not there.
int coordinate_variable(int dataset_id, int variable_id, int place);

// The 2-D latitude and longitude of a curvilinear grid: two variables over
// the variable's last two dimensions, in its order of them, whose
// attributes say latitude and longitude (as cf/cf_axis.hpp tells): the ones
// its "coordinates" attribute names, else the only such pair of the
// dataset. None where neither is found.
struct grid_coordinates {
  int latitude;
  int longitude;
};
std::optional<grid_coordinates> two_dimensional_coordinates(int dataset_id, int variable_id);

// The first values.size() values of a one-dimensional variable, as
// doubles; false when they cannot be read.
bool read_leading_values(int dataset_id, int variable_id, std::span<double> values);
// The same from index `start` on.
bool read_values(int dataset_id, int variable_id, std::size_t start, std::span<double> values);

}  // namespace sohc
