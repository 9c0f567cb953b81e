// Both tables are computed once, from their published definitions:
// - viridis through the degree-6 polynomial fit of its sRGB curve (error well
//   below one 8-bit step);
// - cool-to-warm by interpolation in the Msh space (polar CIELAB)
//   between the sRGB end points (59, 76, 192) and (180, 4, 38), through a
//   white of M = 88 in the middle, with the hue spin that keeps the halves
//   of equal perceived contrast.
#include "quicklook/colour_map.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sohc::quicklook {
namespace {

constexpr std::size_t entries = 256;

// The clamp matters: the polynomial and the conversion from Lab can leave 0 to 1 slightly, and the
// cast would then wrap to a quite different shade.
std::uint8_t to_byte(double unit) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

rgb viridis(double t) {
  static constexpr double c[7][3] = {{0.2777273272234177, 0.005407344544966578, 0.3340998053353061},
                                     {0.1050930431085774, 1.404613529898575, 1.384590162594685},
                                     {-0.3308618287255563, 0.214847559468213, 0.09509516302823659},
                                     {-4.634230498983486, -5.799100973351585, -19.33244095627987},
                                     {6.228269936347081, 14.17993336680509, 56.69055260068105},
                                     {4.776384997670288, -13.74514537774601, -65.35303263337234},
                                     {-5.435455855934631, 4.645852612178535, 26.3124352495832}};
  double channel[3];
  for (int k = 0; k < 3; ++k) {
    // Horner's scheme, from the highest power down. At t = 0 only c[0] remains, which gives the
    // bytes 71, 1, 85.
    double value = c[6][k];
    for (int power = 5; power >= 0; --power) value = c[power][k] + t * value;
    channel[k] = value;
  }
  return {to_byte(channel[0]), to_byte(channel[1]), to_byte(channel[2])};
}

// sRGB <-> CIELAB (D65) <-> Msh.
struct lab {
  double l, a, b;
};
// m is the length of the Lab vector, s its angle from the lightness axis (0 for a grey) and h the
// hue angle in the a-b plane, both in radians.
struct msh {
  double m, s, h;
};

double linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Channels below 0, from colours outside sRGB, take the straight branch, so pow gets no negative
// base and returns no NaN.
double gamma_encoded(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// The D65 white that XYZ is divided by, so that white comes out with a and b near 0. Both
// directions must use the same one.
constexpr double white_x = 0.95047;
constexpr double white_y = 1.0;
constexpr double white_z = 1.08883;

double lab_f(double t) {
  return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}
// The threshold belongs to the ratio lab_f was given, so it is the cube of t that is compared.
double lab_f_inverse(double t) {
  return t * t * t > 216.0 / 24389.0 ? t * t * t : (116.0 * t - 16.0) * 27.0 / 24389.0;
}

// Swappable by type, not by meaning: red, green, blue.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
lab lab_of(double red, double green, double blue) {
  const double r = linear(red / 255.0);
  const double g = linear(green / 255.0);
  const double b = linear(blue / 255.0);
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = lab_f(x / white_x);
  const double fy = lab_f(y / white_y);
  const double fz = lab_f(z / white_z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

rgb rgb_of(const lab& c) {
  const double fy = (c.l + 16.0) / 116.0;
  const double x = white_x * lab_f_inverse(fy + c.a / 500.0);
  const double y = white_y * lab_f_inverse(fy);
  const double z = white_z * lab_f_inverse(fy - c.b / 200.0);
  const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
  const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  return {to_byte(gamma_encoded(r)), to_byte(gamma_encoded(g)), to_byte(gamma_encoded(b))};
}

// Black has m = 0 and would divide by 0; only the two coloured end points are passed here.
msh msh_of(const lab& c) {
  const double m = std::sqrt(c.l * c.l + c.a * c.a + c.b * c.b);
  return {m, std::acos(c.l / m), std::atan2(c.b, c.a)};
}
lab lab_of(const msh& c) {
  return {c.m * std::cos(c.s), c.m * std::sin(c.s) * std::cos(c.h),
          c.m * std::sin(c.s) * std::sin(c.h)};
}

// The hue of the unsaturated end, turned so the change looks even.
double adjusted_hue(const msh& saturated, double unsaturated_m) {
  // An end already as long as the white needs no spin, and the root below would otherwise be of a
  // negative number.
  if (saturated.m >= unsaturated_m) return saturated.h;
  const double spin = saturated.s *
                      std::sqrt(unsaturated_m * unsaturated_m - saturated.m * saturated.m) /
                      (saturated.m * std::sin(saturated.s));
  // The blue end, with a hue of about -1.10, lies below -pi / 3 and turns downwards; the red end
  // turns upwards. Both thus keep away from purple on their way to white.
  return saturated.h > -std::numbers::pi / 3 ? saturated.h + spin : saturated.h - spin;
}

rgb cool_to_warm(double t) {
  msh cool = msh_of(lab_of(59.0, 76.0, 192.0));
  msh warm = msh_of(lab_of(180.0, 4.0, 38.0));
  constexpr double white_m = 88.0;
  // Each half has a white with a hue of its own. The halves still meet in one colour, because with
  // s = 0 the hue drops out of lab_of. At t = 0.25, u is 0.5, halfway from blue to white.
  if (t < 0.5) {
    const msh white{white_m, 0.0, adjusted_hue(cool, white_m)};
    const double u = 2.0 * t;
    return rgb_of(lab_of(msh{(1 - u) * cool.m + u * white.m, (1 - u) * cool.s + u * white.s,
                             (1 - u) * cool.h + u * white.h}));
  }
  const msh white{white_m, 0.0, adjusted_hue(warm, white_m)};
  const double u = 2.0 * t - 1.0;
  return rgb_of(lab_of(msh{(1 - u) * white.m + u * warm.m, (1 - u) * white.s + u * warm.s,
                           (1 - u) * white.h + u * warm.h}));
}

colour_table make_table(rgb (*colour)(double)) {
  colour_table table{};
  for (std::size_t k = 0; k < entries; ++k) {
    // Dividing by entries - 1 puts t = 0 in the first entry and t = 1 in the last, so both end
    // colours are in the table.
    table[k] = colour(static_cast<double>(k) / static_cast<double>(entries - 1));
  }
  return table;
}

}  // namespace

// The first call builds both tables, and C++ makes that initialisation happen once even between
// threads. The reference stays valid until the program ends.
const colour_table& colour_table_of(colour_map_kind kind) {
  static const colour_table sequential = make_table(viridis);
  static const colour_table diverging = make_table(cool_to_warm);
  return kind == colour_map_kind::sequential ? sequential : diverging;
}

}  // namespace sohc::quicklook
