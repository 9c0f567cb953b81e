/*
 * Turns a list of variable descriptions into a netCDF file through the C API, and supplies the
 * four standard fields in that form. Writing takes two passes over the list: the first defines
 * dimensions, variables and their storage; the second, once define mode has ended, writes the
 * values, finding a variable by the identifier the first pass kept at the same index. A failing
 * status in either pass becomes an exception that says which step failed.
 */
#include "netcdf_fixture.hpp"

#include <H5PLpublic.h>

#include <algorithm>
#include <stdexcept>

namespace sohc::testing {
namespace {

void check(int status, const std::string& what) {
  if (status != NC_NOERR) throw std::runtime_error(what + ": " + nc_strerror(status));
}

// An empty shape, a scalar, gives the empty product 1, so its one value is written; a zero extent
// gives 0.
std::size_t element_count(const std::vector<std::size_t>& shape) {
  std::size_t count = 1;
  for (const std::size_t extent : shape) count *= extent;
  return count;
}

int create_mode_of(file_format format) {
  switch (format) {
    case file_format::classic:
      return 0;
    case file_format::offset64:
      return NC_64BIT_OFFSET;
    case file_format::cdf5:
      return NC_64BIT_DATA;
    case file_format::netcdf4_classic_model:
      return NC_NETCDF4 | NC_CLASSIC_MODEL;
    // These three share a mode: they differ only in the storage that set_storage gives each
    // variable.
    case file_format::netcdf4:
    case file_format::netcdf4_deflate:
    case file_format::netcdf4_contiguous:
      return NC_NETCDF4;
  }
  return 0;
}

void set_storage(int ncid, int var_id, const fixture_variable& variable, file_format format) {
  if (variable.shape.empty()) return;
  // A filter overrides the storage the format asks for. HDF5 applies filters to chunks only, hence
  // the chunked layout, with the whole shape as one chunk.
  if (variable.filter != 0) {
    // The library writes with a filter only when it can load it. First in
    // the search: the library's search ends at a directory that is not
    // there, as its own default one may not be.
    if (variable.filter == test_filter) H5PLprepend(test_filter_directory);
    check(nc_def_var_chunking(ncid, var_id, NC_CHUNKED, variable.shape.data()), "chunking");
    check(nc_def_var_filter(ncid, var_id, variable.filter, variable.filter_parameters.size(),
                            variable.filter_parameters.data()),
          "filter");
    return;
  }
  if (format == file_format::netcdf4_contiguous) {
    check(nc_def_var_chunking(ncid, var_id, NC_CONTIGUOUS, nullptr), "contiguous");
  } else if (format == file_format::netcdf4_deflate) {
    std::vector<std::size_t> chunk(variable.shape.size(), 1);
    // One row to a chunk: shape (1, 241, 641) gives (1, 1, 641). The minimum of 1 is there because
    // a chunk length may not be zero.
    chunk.back() = std::max<std::size_t>(variable.shape.back(), 1);
    check(nc_def_var_chunking(ncid, var_id, NC_CHUNKED, chunk.data()), "chunking");
    check(nc_def_var_deflate(ncid, var_id, 1, 1, 4), "deflate");
  }
}

}  // namespace

void write_dataset(const std::filesystem::path& path,
                   const std::vector<fixture_variable>& variables, file_format format) {
  const int mode = NC_CLOBBER | create_mode_of(format);
  int ncid = 0;
  check(nc_create(path.c_str(), mode, &ncid), "create " + path.string());
  std::vector<int> ids;
  int record_dim = -1;
  for (const fixture_variable& variable : variables) {
    std::vector<int> dims;
    for (std::size_t d = 0; d < variable.shape.size(); ++d) {
      if (d == 0 && variable.unlimited_first) {
        // Defined at the first variable that needs it; later ones reuse the identifier.
        if (record_dim < 0) check(nc_def_dim(ncid, "record", NC_UNLIMITED, &record_dim), "record");
        dims.push_back(record_dim);
        continue;
      }
      // Fixed dimensions are not shared between variables, even where lengths agree: ohc_dim1 and
      // sst_dim1 are separate.
      const std::string dim_name = variable.name + "_dim" + std::to_string(d);
      int dim_id = 0;
      check(nc_def_dim(ncid, dim_name.c_str(), variable.shape[d], &dim_id), "define " + dim_name);
      dims.push_back(dim_id);
    }
    int var_id = 0;
    check(nc_def_var(ncid, variable.name.c_str(), variable.type, static_cast<int>(dims.size()),
                     dims.data(), &var_id),
          "define " + variable.name);
    set_storage(ncid, var_id, variable, format);
    ids.push_back(var_id);
  }
  check(nc_enddef(ncid), "enddef");
  for (std::size_t v = 0; v < variables.size(); ++v) {
    const fixture_variable& variable = variables[v];
    const std::size_t count = element_count(variable.shape);
    // netCDF does not convert numbers to text, so character variables are defined but get no
    // values here.
    if (variable.type == NC_CHAR || count == 0) continue;
    std::vector<double> values(count);
    for (std::size_t k = 0; k < count; ++k) values[k] = variable.value(k);
    const std::vector<std::size_t> start(variable.shape.size(), 0);
    if (variable.type == NC_FLOAT) {
      // Float values go in as floats, so infinities can be written too.
      const std::vector<float> floats(values.begin(), values.end());
      check(nc_put_vara_float(ncid, ids[v], start.data(), variable.shape.data(), floats.data()),
            "write " + variable.name);
    } else {
      check(nc_put_vara_double(ncid, ids[v], start.data(), variable.shape.data(), values.data()),
            "write " + variable.name);
    }
  }
  check(nc_close(ncid), "close");
}

int first_dataset_id(const std::filesystem::path& dataset) {
  int id = 0;
  check(nc_open(dataset.c_str(), NC_NOWRITE, &id), "open " + dataset.string());
  // Closed before the return: the caller gets the identifier as a number to compare, not as an
  // open dataset.
  nc_close(id);
  return id;
}

float pattern_value(int field, std::size_t point) {
  // Field 0 misses points 3, 10, 17 and so on; field 1 misses 2, 9, 16.
  if ((point + static_cast<std::size_t>(field)) % 7 == 3) return missing_value;
  const auto step = static_cast<double>(point % 9973);
  const double sign = point % 3 == 0 ? -1.0 : 1.0;
  // Field 1 at point 4: 4 * 0.37 + 10, plus 0.125 * 4, gives 11.98 before the rounding to float.
  return static_cast<float>(sign * (step * 0.37 + 10.0 * field) +
                            0.125 * static_cast<double>(point % 5));
}

fixture_variable standard_variable(int field) {
  return {field_names[static_cast<std::size_t>(field)],
          {1, ny, nx},
          NC_FLOAT,
          false,
          [field](std::size_t k) { return static_cast<double>(pattern_value(field, k)); }};
}

std::vector<fixture_variable> standard_variables() {
  std::vector<fixture_variable> variables;
  for (int field = 0; field < 4; ++field) variables.push_back(standard_variable(field));
  return variables;
}

}  // namespace sohc::testing
