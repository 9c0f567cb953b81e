// The ticks of a value axis (a colour bar, an archive's values): round
// values, labelled with the decimals their step needs; where the values
// are large or tiny, in multiples of one power of ten common to all (the
// axis's label then says "×10¹⁰"), so that a label never runs to a dozen
// digits or zeros.
#pragma once

#include <string>
#include <vector>

namespace sohc::quicklook {

struct value_tick {
  double value;
  std::string label;
};

struct value_ticks {
  std::vector<value_tick> ticks;  // ascending
  int power = 0;                  // each label is its value divided by 10^power
};

// Round values from `low` to `high` (low < high, both finite), about
// `wanted` of them.
value_ticks ticks_between(double low, double high, int wanted);

// The one tick of an axis whose values are all `value` (finite).
value_ticks tick_at(double value);

// The power that labels value_ticks divide by, as the axis's label writes
// it ("×10¹⁰"); empty for none.
std::string power_text(int power);

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about
// `parts` parts.
double nice_step(double span, int parts);

}  // namespace sohc::quicklook
