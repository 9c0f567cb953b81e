#include "sample_fields.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "common/grid.hpp"

namespace sohc::sample {
namespace {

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
  // Swappable by type, not by meaning: a centre, then a radius, each as longitude and latitude.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
  const auto blob = [&](double clon, double clat, double rlon, double rlat) {
    const double u = (lon - clon) / rlon;
    const double v = (lat - clat) / rlat;
    return u * u + v * v < 1.0;
  };
  return blob(45.0, 5.0, 22.0, 28.0) || blob(110.0, 20.0, 30.0, 12.0) ||
         blob(135.0, -25.0, 18.0, 10.0) || lat > 27.0 + 2.0 * std::sin(lon / 9.0);
}

}  // namespace

sample_fields make_sample_fields() {
  sample_fields f;
  for (auto* v : {&f.ohc, &f.sst, &f.ssha, &f.omld}) v->resize(grid_points);
  noise_source noise;
  for (int j = 0; j < ny; ++j) {
    const double lat = first_latitude + grid_step * j;
    const double warmth = std::cos(lat * std::numbers::pi / 180.0);
    for (int i = 0; i < nx; ++i) {
      const double lon = first_longitude + grid_step * i;
      const auto k = static_cast<std::size_t>(j) * nx + static_cast<std::size_t>(i);
      if (is_land(lon, lat)) {
        f.ohc[k] = f.sst[k] = f.ssha[k] = f.omld[k] = missing_value;
        continue;
      }
      f.ohc[k] = static_cast<float>(120.0 * std::pow(warmth, 8.0) + 6.0 * noise.next());
      f.sst[k] = static_cast<float>(30.0 * warmth * warmth - 2.0 + 0.4 * noise.next());
      // Now and then an eddy stands far out of the rest.
      const double eddy = noise.next() > 0.996 ? 0.35 : 0.0;
      f.ssha[k] =
          static_cast<float>(0.12 * std::sin(lon / 17.0) * warmth + 0.03 * noise.next() + eddy);
      f.omld[k] = static_cast<float>(25.0 + 70.0 * (1.0 - warmth) + 8.0 * noise.next());
    }
  }
  return f;
}

}  // namespace sohc::sample
