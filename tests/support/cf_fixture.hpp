// CF datasets as archives store them, written by the tests through the
// netCDF C API: named dimensions shared by the variables, 1-D coordinate
// variables and the 2-D ones of curvilinear grids, attributes of any
// numeric type or text.
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "netcdf_fixture.hpp"

namespace sohc::testing {

struct cf_dimension {
  std::string name;
  std::size_t length;
};

struct cf_attribute {
  std::string name;
  nc_type type = NC_DOUBLE;  // NC_CHAR for text, NC_STRING for one string (netCDF-4)
  std::vector<double> values;
  std::string text;
};

struct cf_variable {
  std::string name;
  nc_type type = NC_FLOAT;
  std::vector<std::string> dimensions;  // slowest first
  std::vector<cf_attribute> attributes;
  // The value of element k in storage order, converted to `type` by the
  // library on writing.
  std::function<double(std::size_t)> value = [](std::size_t) { return 0.0; };
};

void write_cf_dataset(const std::filesystem::path& path,
                      const std::vector<cf_dimension>& dimensions,
                      const std::vector<cf_variable>& variables,
                      file_format format = file_format::netcdf4);

// A latitude or longitude coordinate variable over the dimension of its
// name: values from `first` in steps of `step`.
cf_variable latitude_coordinate(const std::string& name, double first, double step);
cf_variable longitude_coordinate(const std::string& name, double first, double step);
// A 2-D coordinate variable of a curvilinear grid, over `dimensions` (its
// rows', then its columns'), of `columns` columns: value(row, column) at
// each point, in `units`.
cf_variable grid_coordinate(const std::string& name, const std::vector<std::string>& dimensions,
                            std::size_t columns, const std::string& units,
                            std::function<double(std::size_t, std::size_t)> value,
                            nc_type type = NC_DOUBLE);
// "time" in days since 2000-01-01: `first`, then 30 days apart.
cf_variable time_coordinate(double first);

cf_attribute text_attribute(const std::string& name, const std::string& text);

}  // namespace sohc::testing
