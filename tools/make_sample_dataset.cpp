// Writes a realistic sample "sohc_all.nc": the four sample fields as float
// (1, 241, 641), with latitude and longitude.
//
// Usage: make_sample_dataset [--format F] [--without NAME] [path]
//   (default path: sohc_all.nc)
// --format picks the file format: classic (the default), offset64, cdf5, or
// netcdf4 (HDF5-based, the fields chunked by row and compressed with
// deflate and shuffle).
// --without leaves one of the four fields out, for trying the tool's failure.
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/grid.hpp"
#include "sample_fields.hpp"

namespace {

void check(int status, const char* what) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "make_sample_dataset: %s: %s\n", what, nc_strerror(status));
    std::exit(1);
  }
}

std::vector<double> axis(double first, int count) {
  std::vector<double> values(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    values[static_cast<std::size_t>(k)] = first + sohc::sample::grid_step * k;
  }
  return values;
}

// The creation mode of a format name; ends the program on an unknown one.
int format_mode(const std::string& name) {
  if (name == "classic") return NC_CLOBBER;
  if (name == "offset64") return NC_CLOBBER | NC_64BIT_OFFSET;
  if (name == "cdf5") return NC_CLOBBER | NC_64BIT_DATA;
  if (name == "netcdf4") return NC_CLOBBER | NC_NETCDF4;
  std::fprintf(stderr, "make_sample_dataset: unknown format %s\n", name.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sohc;
  std::string without;
  int mode = NC_CLOBBER;
  int arg = 1;
  for (; argc > arg + 1 && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
    const std::string option = argv[arg];
    const std::string value = argv[arg + 1];
    if (option == "--without") {
      without = value;
    } else if (option == "--format") {
      mode = format_mode(value);
    } else {
      std::fprintf(stderr, "make_sample_dataset: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  const char* path = argc > arg ? argv[arg] : "sohc_all.nc";
  const sample::sample_fields fields = sample::make_sample_fields();

  int ncid = 0;
  check(nc_create(path, mode, &ncid), "create");
  int dims[3];
  check(nc_def_dim(ncid, "time", 1, &dims[0]), "define time");
  check(nc_def_dim(ncid, "lat", ny, &dims[1]), "define lat");
  check(nc_def_dim(ncid, "lon", nx, &dims[2]), "define lon");
  int lat_id = 0;
  int lon_id = 0;
  check(nc_def_var(ncid, "lat", NC_DOUBLE, 1, &dims[1], &lat_id), "define lat");
  check(nc_def_var(ncid, "lon", NC_DOUBLE, 1, &dims[2], &lon_id), "define lon");
  check(nc_put_att_text(ncid, lat_id, "units", 13, "degrees_north"), "units");
  check(nc_put_att_text(ncid, lon_id, "units", 12, "degrees_east"), "units");

  struct field {
    const char* name;
    const char* units;
    const std::vector<float>* values;
    int id;
  };
  field table[] = {{"ohc", "kJ cm-2", &fields.ohc, 0},
                   {"sst", "degC", &fields.sst, 0},
                   {"ssha", "m", &fields.ssha, 0},
                   {"omld", "m", &fields.omld, 0}};
  for (field& f : table) {
    if (f.name == without) continue;
    check(nc_def_var(ncid, f.name, NC_FLOAT, 3, dims, &f.id), "define field");
    if ((mode & NC_NETCDF4) != 0) {
      const std::size_t chunk[3] = {1, 1, nx};
      check(nc_def_var_chunking(ncid, f.id, NC_CHUNKED, chunk), "chunking");
      check(nc_def_var_deflate(ncid, f.id, 1, 1, 4), "deflate");
    }
    check(nc_put_att_text(ncid, f.id, "units", std::strlen(f.units), f.units), "units");
    check(nc_put_att_float(ncid, f.id, "missing_value", NC_FLOAT, 1, &missing_value),
          "missing_value");
  }
  check(nc_enddef(ncid), "end definitions");

  check(nc_put_var_double(ncid, lat_id, axis(sample::first_latitude, ny).data()), "write lat");
  check(nc_put_var_double(ncid, lon_id, axis(sample::first_longitude, nx).data()), "write lon");
  for (const field& f : table) {
    if (f.name != without) check(nc_put_var_float(ncid, f.id, f.values->data()), "write field");
  }
  check(nc_close(ncid), "close");
  return 0;
}
