#include "hostile_datasets.hpp"

#include <hdf5.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/grid.hpp"
#include "netcdf_fixture.hpp"

namespace sohc::testing {
namespace {

namespace fs = std::filesystem;

const std::array<hsize_t, 3> field_shape = {1, ny, nx};

hid_t checked(hid_t id, const std::string& what) {
  if (id < 0) throw std::runtime_error("HDF5: " + what);
  return id;
}

void check(herr_t status, const std::string& what) {
  if (status < 0) throw std::runtime_error("HDF5: " + what);
}

hid_t field_space() {
  return checked(H5Screate_simple(3, field_shape.data(), nullptr), "dataspace");
}

void write_float_dataset(hid_t file, const char* name, const std::vector<float>& values) {
  const hid_t space = field_space();
  const hid_t dataset = checked(
      H5Dcreate2(file, name, H5T_IEEE_F32LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), name);
  check(H5Dwrite(dataset, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), name);
  H5Dclose(dataset);
  H5Sclose(space);
}

// An HDF5 file holding /ohc with `values`.
void write_other_hdf5_file(const fs::path& path, const std::vector<float>& values) {
  const hid_t file = checked(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT),
                             "create " + path.string());
  write_float_dataset(file, "ohc", values);
  H5Fclose(file);
}

void write_raw_file(const fs::path& path, const std::vector<float>& values) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
}

void write_ohc(hid_t file, const fs::path& other, other_file_kind kind) {
  const hid_t creation = checked(H5Pcreate(H5P_DATASET_CREATE), "properties");
  const hid_t space = field_space();
  switch (kind) {
    case other_file_kind::external_storage:
      check(H5Pset_external(creation, other.c_str(), 0, grid_points * sizeof(float)), "external");
      break;
    case other_file_kind::external_link:
      check(H5Lcreate_external(other.c_str(), "/ohc", file, "ohc", H5P_DEFAULT, H5P_DEFAULT),
            "external link");
      break;
    case other_file_kind::virtual_dataset:
      check(H5Pset_virtual(creation, space, other.c_str(), "/ohc", space), "virtual");
      break;
  }
  if (kind != other_file_kind::external_link) {
    H5Dclose(checked(
        H5Dcreate2(file, "ohc", H5T_IEEE_F32LE, space, H5P_DEFAULT, creation, H5P_DEFAULT), "ohc"));
  }
  H5Sclose(space);
  H5Pclose(creation);
}

}  // namespace

const char* name_of(other_file_kind kind) {
  switch (kind) {
    case other_file_kind::external_storage:
      return "external raw storage";
    case other_file_kind::external_link:
      return "external link";
    case other_file_kind::virtual_dataset:
      break;
  }
  return "virtual dataset";
}

void write_dataset_naming_other_file(const fs::path& dataset, const fs::path& other,
                                     other_file_kind kind, const std::vector<float>& secret) {
  if (kind == other_file_kind::external_storage) {
    write_raw_file(other, secret);
  } else {
    write_other_hdf5_file(other, secret);
  }
  const hid_t file = checked(H5Fcreate(dataset.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT),
                             "create " + dataset.string());
  write_ohc(file, other, kind);
  for (int field = 1; field < 4; ++field) {
    std::vector<float> values(grid_points);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = pattern_value(field, k);
    write_float_dataset(file, field_names[static_cast<std::size_t>(field)].c_str(), values);
  }
  H5Fclose(file);
}

}  // namespace sohc::testing
