#include "quicklook/archive_axis.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sohc::quicklook {
namespace {

// A step this many times the usual one is a gap.
constexpr double gap_factor = 1.5;
constexpr int months_a_year = 12;
constexpr std::int64_t month_steps[] = {1, 2, 3, 6};
// Unlabelled ticks at every year or month between labelled ones, while
// they are no more than this many.
constexpr std::int64_t most_minor_ticks = 240;

// The median of the positive distances between neighbours along the axis;
// one for an axis without any.
double usual_step(const std::vector<double>& x, const std::vector<std::size_t>& order) {
  std::vector<double> steps;
  steps.reserve(order.size());
  for (std::size_t k = 1; k < order.size(); ++k) {
    const double step = x[order[k]] - x[order[k - 1]];
    if (step > 0) steps.push_back(step);
  }
  if (steps.empty()) return 1;
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  return *middle;
}

// Places for the directories without a date: between the dated ones
// before and after them in the list, evenly; beyond the first or last
// dated one, a step apart.
void place_undated(const archive_series& series, std::vector<double>& x, double step) {
  const std::size_t count = x.size();
  std::size_t previous = count;  // the last dated directory, none yet
  for (std::size_t i = 0; i <= count; ++i) {
    if (i < count && !series.dates[i]) continue;
    const std::size_t next = i;
    const std::size_t begin = previous == count ? 0 : previous + 1;
    for (std::size_t k = begin; k < next; ++k) {
      if (previous != count && next < count) {
        const double share =
            static_cast<double>(k - previous) / static_cast<double>(next - previous);
        x[k] = x[previous] + (x[next] - x[previous]) * share;
      } else if (previous != count) {
        x[k] = x[previous] + static_cast<double>(k - previous) * step;
      } else {
        x[k] = x[next] - static_cast<double>(next - k) * step;
      }
    }
    previous = next;
  }
}

// Swappable by type, not by meaning: the month, then the ticks' step.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::string tick_label(std::int64_t month, std::int64_t step) {
  const year_month when = month_at(month);
  return step < months_a_year ? month_text(when) : std::to_string(when.year);
}

// The steps tried, from the finest: months, then years in 1, 2, 5 times
// powers of ten.
std::vector<std::int64_t> candidate_steps(double span) {
  std::vector<std::int64_t> steps(std::begin(month_steps), std::end(month_steps));
  for (std::int64_t years = 1; static_cast<double>(years) * months_a_year <= 10 * span + 12;
       years *= 10) {
    for (const std::int64_t factor : {1, 2, 5}) steps.push_back(years * factor * months_a_year);
  }
  return steps;
}

std::int64_t floor_divide(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

bool archive_axis::gap_between(std::size_t a, std::size_t b) const {
  return x[b] - x[a] > gap_factor * step;
}

archive_axis axis_of(const archive_series& series) {
  const std::size_t count = series.directories.size();
  archive_axis axis{axis_kind::list, std::vector<double>(count), {}, 1, -0.5, 0.5};
  const bool dated = std::any_of(series.dates.begin(), series.dates.end(),
                                 [](const auto& date) { return date.has_value(); });
  for (std::size_t i = 0; i < count; ++i) {
    axis.x[i] =
        dated ? (series.dates[i] ? month_position(*series.dates[i]) : 0) : static_cast<double>(i);
  }
  axis.order.resize(count);
  std::iota(axis.order.begin(), axis.order.end(), std::size_t{0});
  if (dated) {
    axis.kind = axis_kind::dates;
    std::vector<std::size_t> with_dates;
    for (std::size_t i = 0; i < count; ++i) {
      if (series.dates[i]) with_dates.push_back(i);
    }
    std::stable_sort(with_dates.begin(), with_dates.end(),
                     [&](std::size_t a, std::size_t b) { return axis.x[a] < axis.x[b]; });
    axis.step = usual_step(axis.x, with_dates);
    place_undated(series, axis.x, axis.step);
    std::stable_sort(axis.order.begin(), axis.order.end(),
                     [&](std::size_t a, std::size_t b) { return axis.x[a] < axis.x[b]; });
  }
  if (count > 0) {
    axis.low = axis.x[axis.order.front()] - axis.step / 2;
    axis.high = axis.x[axis.order.back()] + axis.step / 2;
  }
  return axis;
}

// Swappable by type, not by meaning: a span, low then high.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::vector<date_tick> date_ticks(double low, double high, std::size_t most_labels) {
  const double span = high - low;
  const std::vector<std::int64_t> steps = candidate_steps(span);
  const auto fitting = std::find_if(steps.begin(), steps.end(), [&](std::int64_t candidate) {
    return span / static_cast<double>(candidate) <= static_cast<double>(most_labels);
  });
  const std::int64_t step = fitting == steps.end() ? steps.back() : *fitting;
  const std::int64_t minor = step >= months_a_year ? months_a_year : 1;
  const auto first = static_cast<std::int64_t>(std::ceil(low));
  const auto last = static_cast<std::int64_t>(std::floor(high));
  const std::int64_t stride = (last - first) / minor <= most_minor_ticks ? minor : step;
  std::vector<date_tick> ticks;
  for (std::int64_t month = floor_divide(first + stride - 1, stride) * stride; month <= last;
       month += stride) {
    const bool labelled = floor_divide(month, step) * step == month;
    ticks.push_back({month, labelled ? tick_label(month, step) : std::string()});
  }
  return ticks;
}

}  // namespace sohc::quicklook
