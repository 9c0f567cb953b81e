// Small netCDF datasets written by the tests themselves through the C API.
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/grid.hpp"

namespace sohc::testing {

enum class file_format {
  classic,
  offset64,
  cdf5,
  netcdf4,                // HDF5-based, the library's default storage
  netcdf4_classic_model,  // HDF5-based, restricted to the classic data model
  netcdf4_deflate,        // HDF5-based, chunked by row, deflate and shuffle
  netcdf4_contiguous,     // HDF5-based, contiguous storage (no unlimited dimension)
};

inline constexpr file_format classic_formats[] = {file_format::classic, file_format::offset64,
                                                  file_format::cdf5};

struct fixture_variable {
  std::string name;
  std::vector<std::size_t> shape;  // slowest dimension first
  nc_type type = NC_FLOAT;
  // The first dimension is the unlimited one, shared by every such variable
  // of the dataset; shape[0] records are written.
  bool unlimited_first = false;
  // The value of element k in storage order of the whole variable.
  std::function<double(std::size_t)> value = [](std::size_t) { return 0.0; };
  // An HDF5 filter on the variable's one chunk (netCDF-4 only), 0 for none:
  // test_filter for the tests' own plugin (tests/plugins/hostile_filter.cpp).
  unsigned int filter = 0;
  // The filter's parameters, stored with it in the dataset.
  std::vector<unsigned int> filter_parameters = {};
};

// The filter of the tests' own plugin, and the directory that holds the
// plugin alone, as HDF5_PLUGIN_PATH takes it.
inline constexpr unsigned int test_filter = 300;
inline constexpr const char* test_filter_directory = SOHC_TEST_FILTER_DIRECTORY;

void write_dataset(const std::filesystem::path& path,
                   const std::vector<fixture_variable>& variables,
                   file_format format = file_format::classic);

// A distinct, exactly representable float for each field and point, with
// missing points, negatives and large values among them.
float pattern_value(int field, std::size_t point);

// The four fields "ohc", "sst", "ssha", "omld" as float (1, 241, 641) whose
// values are pattern_value(field, point).
std::vector<fixture_variable> standard_variables();

// The variable of `field` (0 to 3) in standard_variables().
fixture_variable standard_variable(int field);

// The identifier that nc_open hands out for the dataset in a fresh process,
// as the tool names it in a lookup's diagnostic.
int first_dataset_id(const std::filesystem::path& dataset);

inline const std::vector<std::string> field_names = {"ohc", "sst", "ssha", "omld"};

}  // namespace sohc::testing
