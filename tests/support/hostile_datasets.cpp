#include "hostile_datasets.hpp"

#include <hdf5.h>
#include <netcdf.h>
#include <zlib.h>

#include <array>
#include <cstring>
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
  // H5S_ALL takes the full extent of the dataset, so `values` must hold all 1 x ny x nx floats;
  // HDF5 converts from the host's float to the little-endian file type.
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

// Bare floats in host byte order with no header, because external storage maps file bytes straight
// onto the dataset.
void write_raw_file(const fs::path& path, const std::vector<float>& values) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
}

// The name of the group `level` groups down: g0, g1, ...
std::string group_name(std::size_t level) {
  std::string name = "g";
  name.append(std::to_string(level));
  return name;
}

// A class of user-defined links that the reader's library does not know:
// the link's value, another file's name, means something only to whoever
// registered the class.
constexpr H5L_type_t foreign_link_class = static_cast<H5L_type_t>(H5L_TYPE_UD_MIN + 1);

hid_t refuse_to_traverse(const char* /*name*/, hid_t /*group*/, const void* /*value*/,
                         std::size_t /*value_size*/, hid_t /*access*/, hid_t /*transfer*/) {
  return H5I_INVALID_HID;
}

void write_foreign_link(hid_t place, const fs::path& other) {
  const H5L_class_t foreign = {.version = H5L_LINK_CLASS_T_VERS,
                               .id = foreign_link_class,
                               .comment = "names another file",
                               .create_func = nullptr,
                               .move_func = nullptr,
                               .copy_func = nullptr,
                               .trav_func = refuse_to_traverse,
                               .del_func = nullptr,
                               .query_func = nullptr};
  check(H5Lregister(&foreign), "register a link class");
  check(H5Lcreate_ud(place, "ohc", foreign_link_class, other.c_str(), std::strlen(other.c_str()),
                     H5P_DEFAULT, H5P_DEFAULT),
        "user-defined link");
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
    case other_file_kind::user_defined_link:
      write_foreign_link(file, other);
      break;
  }
  if (kind != other_file_kind::external_link && kind != other_file_kind::user_defined_link) {
    H5Dclose(checked(
        H5Dcreate2(file, "ohc", H5T_IEEE_F32LE, space, H5P_DEFAULT, creation, H5P_DEFAULT), "ohc"));
  }
  H5Sclose(space);
  H5Pclose(creation);
}

// A zlib stream of `mebibytes` MiB of zeros, made without compressing them
// all: after a full flush the compressor starts afresh, so every further
// MiB of zeros compresses to the same bytes.
std::vector<unsigned char> zeros_compressed(std::size_t mebibytes) {
  const std::vector<unsigned char> zeros(std::size_t{1} << 20);
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("zlib");
  const auto compress = [&](int flush) {
    std::vector<unsigned char> piece;
    std::vector<unsigned char> buffer(std::size_t{1} << 16);
    stream.next_in = const_cast<unsigned char*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    // A full output buffer may mean more is pending, so the loop ends only when deflate leaves
    // room and has taken all input.
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      piece.insert(piece.end(), buffer.data(), stream.next_out);
    } while (stream.avail_out == 0 || stream.avail_in > 0);
    return piece;
  };
  // Only this first piece carries the zlib header, so it cannot be the one repeated.
  std::vector<unsigned char> whole = compress(Z_FULL_FLUSH);
  const std::vector<unsigned char> again = compress(Z_FULL_FLUSH);
  std::vector<unsigned char> last = compress(Z_FINISH);
  deflateEnd(&stream);
  // The first piece, the last and one more middle piece make 3 MiB; for 5 MiB this loop adds two
  // more, at k = 3 and 4.
  for (std::size_t k = 3; k < mebibytes; ++k) whole.insert(whole.end(), again.begin(), again.end());
  // The trailer is the Adler-32 of all the zeros: 1 in its low half, the
  // count of bytes modulo 65521 in its high half.
  const std::uint32_t adler = static_cast<std::uint32_t>(((mebibytes << 20) % 65521) << 16) | 1U;
  // The trailer is stored high byte first and replaces the sum zlib made for just three pieces.
  // For 4 MiB, 4,194,304 mod 65521 is 960, giving the bytes 03 C0 00 01.
  for (int k = 0; k < 4; ++k) {
    last[last.size() - 4 + static_cast<std::size_t>(k)] =
        static_cast<unsigned char>(adler >> (24 - 8 * k));
  }
  whole.insert(whole.end(), again.begin(), again.end());
  whole.insert(whole.end(), last.begin(), last.end());
  return whole;
}

}  // namespace

void write_deflate_bomb(const fs::path& path, std::size_t inflated_mib) {
  write_dataset(path, standard_variables(), file_format::netcdf4_deflate);
  const std::vector<unsigned char> bomb = zeros_compressed(inflated_mib);
  const hid_t file = checked(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), "open");
  const hid_t ohc = checked(H5Dopen2(file, "ohc", H5P_DEFAULT), "ohc");
  const std::array<hsize_t, 3> first_chunk = {0, 0, 0};
  // The raw chunk write skips the filter pipeline, and mask 0 marks every filter as applied, so a
  // reader will inflate these bytes although the chunk is still declared as 641 x 4 bytes.
  check(H5Dwrite_chunk(ohc, H5P_DEFAULT, 0, first_chunk.data(), bomb.size(), bomb.data()),
        "write the chunk");
  H5Dclose(ohc);
  H5Fclose(file);
}

const char* name_of(other_file_kind kind) {
  switch (kind) {
    case other_file_kind::external_storage:
      return "external raw storage";
    case other_file_kind::external_link:
      return "external link";
    case other_file_kind::virtual_dataset:
      return "virtual dataset";
    case other_file_kind::user_defined_link:
      break;
  }
  return "user-defined link";
}

void write_dataset_naming_other_file(const fs::path& dataset, const fs::path& other,
                                     other_file_kind kind, const std::vector<float>& secret,
                                     std::size_t depth) {
  if (kind == other_file_kind::external_storage) {
    write_raw_file(other, secret);
  } else {
    write_other_hdf5_file(other, secret);
  }
  const hid_t file = checked(H5Fcreate(dataset.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT),
                             "create " + dataset.string());
  // Each group is made inside the one before, opened, so that making the
  // chain costs no walk from the root.
  hid_t deepest = file;
  for (std::size_t level = 0; level < depth; ++level) {
    const std::string name = group_name(level);
    const hid_t group = checked(
        H5Gcreate2(deepest, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), "group " + name);
    if (deepest != file) H5Gclose(deepest);
    deepest = group;
  }
  write_ohc(deepest, other, kind);
  if (deepest != file) H5Gclose(deepest);
  for (int field = depth == 0 ? 1 : 0; field < 4; ++field) {
    std::vector<float> values(grid_points);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = pattern_value(field, k);
    write_float_dataset(file, field_names[static_cast<std::size_t>(field)].c_str(), values);
  }
  H5Fclose(file);
}

void add_nested_groups(const fs::path& path, std::size_t depth) {
  int dataset = 0;
  if (nc_open(path.c_str(), NC_WRITE, &dataset) != NC_NOERR) {
    throw std::runtime_error("netCDF: open " + path.string());
  }
  int parent = dataset;
  for (std::size_t level = 0; level < depth; ++level) {
    const std::string name = group_name(level);
    int group = 0;
    if (nc_def_grp(parent, name.c_str(), &group) != NC_NOERR) {
      throw std::runtime_error("netCDF: group " + name);
    }
    parent = group;
  }
  if (nc_close(dataset) != NC_NOERR) throw std::runtime_error("netCDF: close " + path.string());
}

}  // namespace sohc::testing
