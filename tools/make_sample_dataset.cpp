// Writes a realistic sample "sohc_all.nc": the four fields as float
// (1, 241, 641) in the classic format, smooth in latitude with a little
// noise, in plausible units, and land points set to -999.0 in continent-like
// blocks (about a third of the grid).
//
// Usage: make_sample_dataset [path]   (default: sohc_all.nc)
#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int nx = 641;
constexpr int ny = 241;
constexpr float land = -999.0F;
constexpr double first_longitude = 30.0;  // degrees east, 0.25 degree steps
constexpr double first_latitude = -30.0;  // degrees north, 0.25 degree steps
constexpr double step = 0.25;

void check(int status, const char* what) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "make_sample_dataset: %s: %s\n", what, nc_strerror(status));
    std::exit(1);
  }
}

// A small deterministic generator, so every machine writes the same file.
class noise_source {
 public:
  // Uniform in [-1, 1).
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0;
  }

 private:
  std::uint64_t state_ = 20261215;
};

bool is_land(double lon, double lat) {
  // Three smooth blobs and a coastline band standing in for continents.
  const auto blob = [&](double clon, double clat, double rlon, double rlat) {
    const double u = (lon - clon) / rlon;
    const double v = (lat - clat) / rlat;
    return u * u + v * v < 1.0;
  };
  return blob(45.0, 5.0, 22.0, 28.0) || blob(110.0, 20.0, 30.0, 12.0) ||
         blob(135.0, -25.0, 18.0, 10.0) || lat > 27.0 + 2.0 * std::sin(lon / 9.0);
}

struct sample_fields {
  std::vector<float> ohc, sst, ssha, omld;
};

sample_fields make_fields() {
  sample_fields f;
  for (auto* v : {&f.ohc, &f.sst, &f.ssha, &f.omld}) v->resize(std::size_t{nx} * ny);
  noise_source noise;
  for (int j = 0; j < ny; ++j) {
    const double lat = first_latitude + step * j;
    const double warmth = std::cos(lat * std::numbers::pi / 180.0);
    for (int i = 0; i < nx; ++i) {
      const double lon = first_longitude + step * i;
      const std::size_t k = static_cast<std::size_t>(j) * nx + static_cast<std::size_t>(i);
      if (is_land(lon, lat)) {
        f.ohc[k] = f.sst[k] = f.ssha[k] = f.omld[k] = land;
        continue;
      }
      // Heat content in kJ/cm^2, temperature in degrees C, height anomaly
      // and mixed-layer depth in metres.
      f.ohc[k] = static_cast<float>(120.0 * std::pow(warmth, 8.0) + 6.0 * noise.next());
      f.sst[k] = static_cast<float>(30.0 * warmth * warmth - 2.0 + 0.4 * noise.next());
      // Now and then an eddy stands far out of the rest.
      const double eddy = noise.next() > 0.996 ? 0.35 : 0.0;
      f.ssha[k] = static_cast<float>(0.12 * std::sin(lon / 17.0) * warmth + 0.03 * noise.next() +
                                     eddy);
      f.omld[k] = static_cast<float>(25.0 + 70.0 * (1.0 - warmth) + 8.0 * noise.next());
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "sohc_all.nc";
  const sample_fields fields = make_fields();

  int ncid = 0;
  check(nc_create(path, NC_CLOBBER, &ncid), "create");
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
    check(nc_def_var(ncid, f.name, NC_FLOAT, 3, dims, &f.id), "define field");
    check(nc_put_att_text(ncid, f.id, "units", std::strlen(f.units), f.units), "units");
    check(nc_put_att_float(ncid, f.id, "missing_value", NC_FLOAT, 1, &land), "missing_value");
  }
  check(nc_enddef(ncid), "end definitions");

  std::vector<double> lat(ny);
  std::vector<double> lon(nx);
  for (int j = 0; j < ny; ++j) lat[static_cast<std::size_t>(j)] = first_latitude + step * j;
  for (int i = 0; i < nx; ++i) lon[static_cast<std::size_t>(i)] = first_longitude + step * i;
  check(nc_put_var_double(ncid, lat_id, lat.data()), "write lat");
  check(nc_put_var_double(ncid, lon_id, lon.data()), "write lon");
  for (const field& f : table) check(nc_put_var_float(ncid, f.id, f.values->data()), "write field");
  check(nc_close(ncid), "close");
  return 0;
}
