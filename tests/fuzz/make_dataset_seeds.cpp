// Writes the seed datasets of the dataset fuzzer into a directory: small
// classic, 64-bit-offset, 64-bit-data and netCDF-4 files with the tool's variables in
// the shapes it reads, other types, an unlimited dimension, and attributes.
//
// Usage: make_dataset_seeds DIRECTORY
#include <netcdf.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Ends the program at the first library error, so write_seed can chain its calls without handling
// failures itself. The file being written may be left incomplete.
void check(int status) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "make_dataset_seeds: %s\n", nc_strerror(status));
    std::exit(1);
  }
}

struct seed_variable {
  const char* name;
  nc_type type;
  // Slowest-varying first. The indices are positions in the dim_lengths given to write_seed, not
  // netCDF ids, and are not range-checked.
  std::vector<int> dims;  // indices into the file's dimensions
};

// Works in the order the classic formats require: dimensions, attributes and variables are defined
// first, then define mode ends, then values are written. A mode of 0 gives the classic format.
void write_seed(const std::string& path, int mode, const std::vector<std::size_t>& dim_lengths,
                const std::vector<seed_variable>& variables) {
  int ncid = 0;
  check(nc_create(path.c_str(), mode | NC_CLOBBER, &ncid));
  std::vector<int> dim_ids;
  for (std::size_t d = 0; d < dim_lengths.size(); ++d) {
    int id = 0;
    // Dimensions are named d0, d1 and so on by position. A length of NC_UNLIMITED makes the
    // dimension unlimited.
    check(nc_def_dim(ncid, ("d" + std::to_string(d)).c_str(), dim_lengths[d], &id));
    dim_ids.push_back(id);
  }
  check(nc_put_att_text(ncid, NC_GLOBAL, "title", 4, "seed"));
  std::vector<int> var_ids;
  for (const seed_variable& v : variables) {
    std::vector<int> dims;
    for (const int d : v.dims) dims.push_back(dim_ids[static_cast<std::size_t>(d)]);
    int id = 0;
    check(nc_def_var(ncid, v.name, v.type, static_cast<int>(dims.size()), dims.data(), &id));
    const float missing = -999.0F;
    // The attribute is a float whatever the variable's type, so in some seeds the two types
    // differ.
    check(nc_put_att_float(ncid, id, "missing_value", NC_FLOAT, 1, &missing));
    var_ids.push_back(id);
  }
  check(nc_enddef(ncid));
  for (std::size_t v = 0; v < variables.size(); ++v) {
    // The library refuses to convert numbers to text, so writing doubles here would end the
    // program through check. The variable stays defined without values from this loop.
    if (variables[v].type == NC_CHAR) continue;
    std::vector<std::size_t> start(variables[v].dims.size(), 0);
    std::vector<std::size_t> count;
    std::size_t total = 1;
    for (const int d : variables[v].dims) {
      // NC_UNLIMITED is 0, which taken as a length would leave nothing to write. Two records are
      // written instead: {NC_UNLIMITED, 3, 5} gives 2 * 3 * 5 = 30 values.
      const std::size_t length = dim_lengths[static_cast<std::size_t>(d)] == NC_UNLIMITED
                                     ? 2
                                     : dim_lengths[static_cast<std::size_t>(d)];
      count.push_back(length);
      total *= length;
    }
    std::vector<double> values(total);
    // Unsigned types take no negative value.
    const bool is_unsigned = variables[v].type == NC_UBYTE || variables[v].type == NC_USHORT ||
                             variables[v].type == NC_UINT || variables[v].type == NC_UINT64;
    const double offset = is_unsigned ? 0.0 : -4.0;
    // Signed and floating types get -4, -2.5, -1 and so on; unsigned ones start at 0, because a
    // negative value would be a range error and stop the program.
    for (std::size_t k = 0; k < total; ++k) values[k] = static_cast<double>(k) * 1.5 + offset;
    check(nc_put_vara_double(ncid, var_ids[v], start.data(), count.data(), values.data()));
  }
  check(nc_close(ncid));
}

}  // namespace

// Exits with 2 for wrong usage and 1 for a library error. The directory must already exist, as
// nc_create does not make it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_dataset_seeds DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<seed_variable> fields = {{"ohc", NC_FLOAT, {0, 1, 2}},
                                             {"sst", NC_FLOAT, {0, 1, 2}},
                                             {"ssha", NC_FLOAT, {0, 1, 2}},
                                             {"omld", NC_FLOAT, {0, 1, 2}}};
  write_seed(dir + "/classic.nc", 0, {1, 3, 5}, fields);
  write_seed(dir + "/offset64.nc", NC_64BIT_OFFSET, {1, 3, 5}, fields);
  write_seed(dir + "/cdf5.nc", NC_64BIT_DATA, {1, 3, 5}, fields);
  write_seed(dir + "/netcdf4.nc", NC_NETCDF4, {NC_UNLIMITED, 3, 5}, fields);
  // The classic format allows an unlimited dimension only as a variable's first, which is where
  // index 0 puts it.
  write_seed(dir + "/unlimited.nc", 0, {NC_UNLIMITED, 3, 5}, fields);
  // Unsigned and 64-bit integer types do not exist in the classic and 64-bit-offset formats, hence
  // the 64-bit-data mode.
  write_seed(dir + "/cdf5_unlimited_types.nc", NC_64BIT_DATA, {NC_UNLIMITED, 3, 5},
             {{"ohc", NC_USHORT, {0, 1, 2}},
              {"sst", NC_INT64, {0, 1, 2}},
              {"ssha", NC_UINT, {0, 1, 2}},
              {"omld", NC_FLOAT, {0, 1, 2}}});
  // There is no record dimension here, so index 0 is the length 3 and index 1 the length 5: omld
  // gets five values and lat three.
  write_seed(dir + "/mixed_types.nc", 0, {3, 5},
             {{"ohc", NC_SHORT, {0, 1}},
              {"sst", NC_DOUBLE, {0, 1}},
              {"ssha", NC_CHAR, {0, 1}},
              {"omld", NC_INT, {1}},
              {"lat", NC_BYTE, {0}}});
  return 0;
}
