// HDF5-based datasets that name other files, written by the tests through
// the HDF5 C API: the four fields as float (1, 241, 641), with ohc's values
// taken from another file in one of the ways HDF5 offers; and datasets
// whose groups nest thousands deep.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace sohc::testing {

enum class other_file_kind {
  external_storage,   // ohc's raw data in `other`, a plain file
  external_link,      // ohc an external link to /ohc in `other`, an HDF5 file
  virtual_dataset,    // ohc a virtual dataset mapping /ohc of `other`
  user_defined_link,  // ohc a link of a class the writer registered, naming `other`
};

inline constexpr other_file_kind other_file_kinds[] = {
    other_file_kind::external_storage, other_file_kind::external_link,
    other_file_kind::virtual_dataset, other_file_kind::user_defined_link};

const char* name_of(other_file_kind kind);

// Writes `other` (ohc's values: `secret`, 241 x 641 of them) and `dataset`,
// whose other three fields hold the standard fixture's values. With a
// `depth`, the four fields at the root are all the fixture's, and the ohc
// that names `other` lies in the last of `depth` groups each inside the one
// before (/g0/g1/...).
void write_dataset_naming_other_file(const std::filesystem::path& dataset,
                                     const std::filesystem::path& other, other_file_kind kind,
                                     const std::vector<float>& secret, std::size_t depth = 0);

// Adds to the netCDF-4 dataset at `path`, through the netCDF API, `depth`
// empty groups each inside the one before, under the root.
void add_nested_groups(const std::filesystem::path& path, std::size_t depth);

// Writes at `path` the standard fixture as a netCDF-4 file with deflate,
// whose first chunk of ohc (one row, 2,564 bytes as declared) holds a
// stream that inflates to `inflated_mib` MiB of zeros.
void write_deflate_bomb(const std::filesystem::path& path, std::size_t inflated_mib);

}  // namespace sohc::testing
