#include "quicklook/value_ticks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quicklook/unit_text.hpp"

namespace sohc::quicklook {
namespace {

// Labels are written in full between these magnitudes, in a power of ten
// beyond them: 0.01 and 9999 read at a glance, 0.000012 and 41000000000 do
// not.
constexpr double smallest_plain = 1e-2;
constexpr double largest_plain = 1e4;
// A value alone is labelled to this part of itself.
constexpr double lone_value_resolution = 1e-3;
constexpr int most_decimals = 17;

// `value` times 10^-power, in two factors that each stay within the double
// range for every power a finite double has.
double scaled(double value, int power) {
  const int half = -power / 2;
  return value * std::pow(10.0, half) * std::pow(10.0, -power - half);
}

int power_for(double largest) {
  if (largest == 0 || (largest >= smallest_plain && largest < largest_plain)) return 0;
  return static_cast<int>(std::floor(std::log10(largest)));
}

std::string label_of(double value, double step, int power) {
  const double scaled_step = scaled(step, power);
  const int decimals =
      std::clamp(static_cast<int>(std::ceil(-std::log10(scaled_step) - 1e-9)), 0, most_decimals);
  const double shown = scaled(value, power);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, shown == 0.0 ? 0.0 : shown);
  // Rounding may leave a sign on zero ("-0.0").
  std::string label = text;
  if (label.starts_with('-') && label.find_first_not_of("-0.") == std::string::npos) {
    label.erase(0, 1);
  }
  return label;
}

}  // namespace

double nice_step(double span, int parts) {
  const double rough = span / parts;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10.0 * power;
}

value_ticks ticks_between(double low, double high, int wanted) {
  const double step = nice_step(high - low, wanted);
  // Counted in whole steps from the first, so that no rounding adds up.
  const double first = std::ceil(low / step);
  const auto count = static_cast<int>(std::floor(high / step - first + 1e-9)) + 1;
  value_ticks axis;
  double largest = 0;
  for (int k = 0; k < count; ++k) {
    const double value = (first + k) * step;
    axis.ticks.push_back({value, {}});
    largest = std::max(largest, std::fabs(value));
  }
  axis.power = power_for(largest);
  for (value_tick& tick : axis.ticks) tick.label = label_of(tick.value, step, axis.power);
  return axis;
}

value_ticks tick_at(double value) {
  value_ticks axis;
  axis.power = power_for(std::fabs(value));
  const double magnitude = axis.power == 0 ? std::max(std::fabs(value), 1.0) : std::fabs(value);
  axis.ticks.push_back({value, label_of(value, magnitude * lone_value_resolution, axis.power)});
  return axis;
}

std::string power_text(int power) {
  if (power == 0) return {};
  return "\u00d710" + superscript(std::to_string(power));
}

}  // namespace sohc::quicklook
