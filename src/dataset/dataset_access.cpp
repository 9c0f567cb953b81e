#include "dataset/dataset_access.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cf/cf_axis.hpp"
#include "common/hdf5_signature.hpp"
#include "dataset/block_reading.hpp"
#include "dataset/classic_header_check.hpp"
#include "dataset/hdf5_other_files.hpp"

namespace sohc {
namespace {

// A label longer than this is no label (and no reason to allocate much).
constexpr std::size_t longest_attribute = std::size_t{1} << 16;

// The whole text of an attribute: of characters, or (as netCDF-4 files
// written through HDF5 tools hold them, CF 1.8 allows them) one string.
std::string attribute_text(int dataset_id, int variable_id, const char* name) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(dataset_id, variable_id, name, &type, &length) != NC_NOERR || length == 0) {
    return {};
  }
  if (type == NC_CHAR && length <= longest_attribute) {
    // The library writes the whole attribute, so it is read into a buffer
    // of its own size.
    std::string whole(length, '\0');
    if (nc_get_att_text(dataset_id, variable_id, name, whole.data()) != NC_NOERR) return {};
    // Some writers count the C string's end in the attribute's length.
    whole.resize(::strnlen(whole.data(), whole.size()));
    return whole;
  }
  if (type != NC_STRING || length != 1) return {};
  char* value = nullptr;
  if (nc_get_att_string(dataset_id, variable_id, name, &value) != NC_NOERR) return {};
  std::string whole;
  if (value != nullptr) whole.assign(value, ::strnlen(value, longest_attribute + 1));
  nc_free_string(1, &value);
  return whole.size() <= longest_attribute ? whole : std::string();
}

}  // namespace

int try_open_dataset(const char* path, int& dataset_id) {
  switch (check_classic_header(path)) {
    case header_verdict::damaged:
      // The library crashes on some damaged headers; such a file is refused
      // here as the library refuses files it does not recognise.
      return NC_ENOTNC;
    case header_verdict::truncated:
      // The library would read the missing tail as zeros.
      return NC_ETRUNC;
    case header_verdict::sound:
      break;
  }
  // The library follows whatever another file an HDF5 file names; no
  // netCDF writer names one, and the reader reads its dataset only. A file
  // nested too deep is refused in the same words: no writer makes one.
  if (looks_like_hdf5(path) && survey_hdf5_file(path).verdict != hdf5_verdict::sound) {
    return NC_EHDFERR;
  }
  return nc_open(path, NC_NOWRITE, &dataset_id);
}

int try_lookup_variable(int dataset_id, const char* variable_name, int& variable_id) {
  return nc_inq_varid(dataset_id, variable_name, &variable_id);
}

int try_read_variable(int dataset_id, int variable_id, const read_window& window,
                      field_grid& grid) {
  field_block block{};
  std::array<char, NC_MAX_NAME + 1> name{};
  nc_inq_varname(dataset_id, variable_id, name.data());
  const block_choice choice{.name = name.data(),
                            .record = static_cast<std::size_t>(window.start[2] - 1),
                            .level_read = level_kind::none,
                            .level = 0,
                            .refusals = refusal_texts::as_the_library_says};
  std::string reason;
  if (const int status = plan_window(dataset_id, variable_id, window, choice,
                                     storage_order::rows_then_columns, block, reason);
      status != NC_NOERR) {
    return status;
  }
  std::uint32_t notes = 0;  // as stored, a read notes nothing
  return read_block({.dataset_id = dataset_id, .variable_id = variable_id, .name = name.data()},
                    block, value_decoding::as_stored, grid, reason, notes);
}

int dataset_format_code(int dataset_id) {
  int format = 0;
  return nc_inq_format(dataset_id, &format) == NC_NOERR ? format : -1;
}

int variable_dimensions(int dataset_id, const char* variable_name,
                        std::span<std::uint64_t> lengths) {
  int variable_id = 0;
  int rank = 0;
  if (nc_inq_varid(dataset_id, variable_name, &variable_id) != NC_NOERR ||
      nc_inq_varndims(dataset_id, variable_id, &rank) != NC_NOERR || rank < 0 ||
      rank > NC_MAX_VAR_DIMS) {
    return -1;
  }
  std::vector<int> dimensions(static_cast<std::size_t>(rank));
  if (nc_inq_vardimid(dataset_id, variable_id, dimensions.data()) != NC_NOERR) return -1;
  // The fastest dimensions are the ones kept, at the end of `lengths`.
  const std::size_t kept = std::min(lengths.size(), dimensions.size());
  std::fill(lengths.begin(), lengths.end(), 0);
  for (std::size_t k = 0; k < kept; ++k) {
    std::size_t length = 0;
    const int dimension = dimensions[dimensions.size() - kept + k];
    if (nc_inq_dimlen(dataset_id, dimension, &length) != NC_NOERR) return -1;
    lengths[lengths.size() - kept + k] = length;
  }
  return rank;
}

const char* status_text(int status) {
  return nc_strerror(status);
}

std::vector<double> read_numeric_attribute(int dataset_id, int variable_id, const char* name,
                                           std::size_t most) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(dataset_id, variable_id, name, &type, &length) != NC_NOERR || type == NC_CHAR ||
      type == NC_STRING || length == 0 || length > most) {
    return {};
  }
  std::vector<double> values(length);
  if (nc_get_att_double(dataset_id, variable_id, name, values.data()) != NC_NOERR) return {};
  return values;
}

namespace {

// Whether the variable has one dimension, `dimension`.
bool lies_along(int dataset_id, int variable_id, int dimension) {
  int rank = 0;
  int over = -1;
  return nc_inq_varndims(dataset_id, variable_id, &rank) == NC_NOERR && rank == 1 &&
         nc_inq_vardimid(dataset_id, variable_id, &over) == NC_NOERR && over == dimension;
}

// Which horizontal axis the variable's attributes say it is.
horizontal_axis horizontal_axis_of(int dataset_id, int variable_id) {
  const std::string units = attribute_text(dataset_id, variable_id, "units");
  const std::string standard_name = attribute_text(dataset_id, variable_id, "standard_name");
  const std::string axis = attribute_text(dataset_id, variable_id, "axis");
  return axis_named_by({.units = units, .standard_name = standard_name, .axis = axis});
}

// Whether the variable's attributes say it is a latitude or a longitude.
bool names_a_horizontal_axis(int dataset_id, int variable_id) {
  return horizontal_axis_of(dataset_id, variable_id) != horizontal_axis::neither;
}

// The variables the variable's "coordinates" attribute names, as the CF
// conventions have it: names separated by blanks.
std::vector<int> named_coordinates(int dataset_id, int variable_id) {
  std::vector<int> named;
  const std::string list = attribute_text(dataset_id, variable_id, "coordinates");
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t start = list.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(list.find(' ', start), list.size());
    int coordinate = -1;
    if (nc_inq_varid(dataset_id, list.substr(start, end - start).c_str(), &coordinate) ==
        NC_NOERR) {
      named.push_back(coordinate);
    }
    at = end;
  }
  return named;
}

// A latitude or longitude along `dimension` that is not named as the
// dimension is: one the variable's "coordinates" names, else the only
// variable of the dataset along the dimension whose attributes say it is
// one.
int horizontal_coordinate_along(int dataset_id, int variable_id, int dimension) {
  for (const int named : named_coordinates(dataset_id, variable_id)) {
    if (lies_along(dataset_id, named, dimension) && names_a_horizontal_axis(dataset_id, named)) {
      return named;
    }
  }
  int variables = 0;
  if (nc_inq_nvars(dataset_id, &variables) != NC_NOERR) return -1;
  int found = -1;
  for (int candidate = 0; candidate < variables; ++candidate) {
    if (candidate == variable_id || !lies_along(dataset_id, candidate, dimension) ||
        !names_a_horizontal_axis(dataset_id, candidate)) {
      continue;
    }
    if (found >= 0) return -1;  // two of them: which is meant, nothing says
    found = candidate;
  }
  return found;
}

// The variable's dimensions, slowest first; none where they cannot be told.
std::vector<int> dimensions_of(int dataset_id, int variable_id) {
  int rank = 0;
  if (nc_inq_varndims(dataset_id, variable_id, &rank) != NC_NOERR || rank < 0 ||
      rank > NC_MAX_VAR_DIMS) {
    return {};
  }
  std::vector<int> dimensions(static_cast<std::size_t>(rank));
  if (nc_inq_vardimid(dataset_id, variable_id, dimensions.data()) != NC_NOERR) return {};
  return dimensions;
}

// The latitude and the longitude among `candidates` that lie over `grid`
// (two dimensions, slowest first): where there is one of each.
std::optional<grid_coordinates> one_pair_over(int dataset_id, const std::vector<int>& candidates,
                                              const std::array<int, 2>& grid) {
  std::vector<int> latitudes;
  std::vector<int> longitudes;
  for (const int candidate : candidates) {
    const std::vector<int> dimensions = dimensions_of(dataset_id, candidate);
    if (!std::equal(dimensions.begin(), dimensions.end(), grid.begin(), grid.end())) continue;
    switch (horizontal_axis_of(dataset_id, candidate)) {
      case horizontal_axis::latitude:
        latitudes.push_back(candidate);
        break;
      case horizontal_axis::longitude:
        longitudes.push_back(candidate);
        break;
      case horizontal_axis::neither:
        break;
    }
  }
  // Two of either: which is meant, nothing says.
  if (latitudes.size() != 1 || longitudes.size() != 1) return std::nullopt;
  return grid_coordinates{.latitude = latitudes[0], .longitude = longitudes[0]};
}

}  // namespace

std::optional<grid_coordinates> two_dimensional_coordinates(int dataset_id, int variable_id) {
  const std::vector<int> dimensions = dimensions_of(dataset_id, variable_id);
  if (dimensions.size() < 2) return std::nullopt;
  const std::array<int, 2> grid = {dimensions[dimensions.size() - 2], dimensions.back()};
  if (auto named = one_pair_over(dataset_id, named_coordinates(dataset_id, variable_id), grid)) {
    return named;
  }
  int variables = 0;
  if (nc_inq_nvars(dataset_id, &variables) != NC_NOERR) return std::nullopt;
  std::vector<int> others;
  for (int candidate = 0; candidate < variables; ++candidate) {
    if (candidate != variable_id) others.push_back(candidate);
  }
  return one_pair_over(dataset_id, others, grid);
}

int coordinate_variable(int dataset_id, int variable_id, int place) {
  int rank = 0;
  if (nc_inq_varndims(dataset_id, variable_id, &rank) != NC_NOERR || place < 0 || place >= rank ||
      rank > NC_MAX_VAR_DIMS) {
    return -1;
  }
  std::vector<int> dimensions(static_cast<std::size_t>(rank));
  if (nc_inq_vardimid(dataset_id, variable_id, dimensions.data()) != NC_NOERR) return -1;
  const int dimension = dimensions[static_cast<std::size_t>(rank - 1 - place)];
  std::array<char, NC_MAX_NAME + 1> name{};
  int coordinate = -1;
  if (nc_inq_dimname(dataset_id, dimension, name.data()) == NC_NOERR &&
      nc_inq_varid(dataset_id, name.data(), &coordinate) == NC_NOERR &&
      lies_along(dataset_id, coordinate, dimension)) {
    return coordinate;
  }
  // Of the last two dimensions, the grid's, a coordinate may be named
  // otherwise (lat(latitude), as some climatologies have it).
  if (place > 1) return -1;
  return horizontal_coordinate_along(dataset_id, variable_id, dimension);
}

bool read_leading_values(int dataset_id, int variable_id, std::span<double> values) {
  return read_values(dataset_id, variable_id, 0, values);
}

bool read_values(int dataset_id, int variable_id, std::size_t start, std::span<double> values) {
  const std::size_t count = values.size();
  return nc_get_vara_double(dataset_id, variable_id, &start, &count, values.data()) == NC_NOERR;
}

void read_global_text_attribute(int dataset_id, const char* name, std::span<char> text) {
  read_text_attribute(dataset_id, NC_GLOBAL, name, text);
}

void read_text_attribute(int dataset_id, int variable_id, const char* name, std::span<char> text) {
  if (text.empty()) return;
  text[0] = '\0';
  const std::string whole = attribute_text(dataset_id, variable_id, name);
  const std::size_t length = whole.size();
  if (length == 0) return;
  std::size_t kept = std::min(length, text.size() - 1);
  // A cut text ends before the character the cut falls in, not inside it
  // (the bytes that continue a UTF-8 character are 10xxxxxx).
  if (kept < length) {
    while (kept > 0 && (static_cast<unsigned char>(whole[kept]) & 0xC0) == 0x80) --kept;
  }
  std::copy_n(whole.begin(), kept, text.begin());
  text[kept] = '\0';
}

}  // namespace sohc
