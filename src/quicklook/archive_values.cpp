#include "quicklook/archive_values.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sohc::quicklook {
namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();
constexpr double span_margin = 0.04;  // of the span, above and below
constexpr int wanted_value_ticks = 5;
// The span reaches no farther from 0 than this, so that its width, its
// ticks and the distance of any value from it stay finite; values beyond
// are drawn off the plot.
constexpr double farthest_value = std::numeric_limits<double>::max() / 8;
constexpr double narrowest_span = std::numeric_limits<double>::min() * wanted_value_ticks * 16;

// The lowest and highest of the values taken.
struct extent {
  bool any = false;
  double low = 0, high = 0;
  void take(double value) {
    if (!std::isfinite(value)) return;
    value = std::clamp(value, -farthest_value, farthest_value);
    low = any ? std::min(low, value) : value;
    high = any ? std::max(high, value) : value;
    any = true;
  }
};

double finite_or_none(double value) {
  return std::isfinite(value) ? value : none;
}

}  // namespace

std::array<double, 12> monthly_means(const archive_series& series, std::size_t field) {
  std::array<double, 12> sums{};
  std::array<std::size_t, 12> counts{};
  const std::vector<double>& means = series.fields[field].mean;
  for (std::size_t i = 0; i < means.size(); ++i) {
    if (!series.drawn(i) || !series.dates[i] || !std::isfinite(means[i])) continue;
    const auto month = static_cast<std::size_t>(series.dates[i]->month - 1);
    sums[month] += means[i];
    ++counts[month];
  }
  std::array<double, 12> means_of_months{};
  for (std::size_t m = 0; m < sums.size(); ++m) {
    means_of_months[m] = counts[m] > 0 ? sums[m] / static_cast<double>(counts[m]) : none;
  }
  return means_of_months;
}

plotted_field plotted_values(const archive_series& series, std::size_t field,
                             archive_values values) {
  const field_series& statistics = series.fields[field];
  const std::size_t count = series.directories.size();
  const std::array<double, 12> of_month =
      values == archive_values::anomalies ? monthly_means(series, field) : std::array<double, 12>{};
  plotted_field plotted;
  for (auto* column : {&plotted.mean, &plotted.std_dev, &plotted.min, &plotted.max}) {
    column->assign(count, none);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!series.drawn(i)) continue;
    double offset = 0;
    if (values == archive_values::anomalies) {
      if (!series.dates[i]) continue;
      offset = of_month[static_cast<std::size_t>(series.dates[i]->month - 1)];
    }
    plotted.mean[i] = finite_or_none(statistics.mean[i] - offset);
    plotted.std_dev[i] = finite_or_none(statistics.std_dev[i]);
    plotted.min[i] = finite_or_none(statistics.min[i] - offset);
    plotted.max[i] = finite_or_none(statistics.max[i] - offset);
  }
  return plotted;
}

std::optional<value_span> span_of(const plotted_field& field, const series_parts& parts) {
  extent values;
  for (std::size_t i = 0; i < field.mean.size(); ++i) {
    if (parts.has(series_part::mean)) values.take(field.mean[i]);
    if (parts.has(series_part::band)) {
      values.take(field.mean[i] - field.std_dev[i]);
      values.take(field.mean[i] + field.std_dev[i]);
    }
    if (parts.has(series_part::range)) {
      values.take(field.min[i]);
      values.take(field.max[i]);
    }
  }
  if (!values.any) return std::nullopt;
  // A span too narrow for a tick step that is a normal number is drawn as
  // one of equal values.
  const double width = values.high - values.low;
  const double room =
      width >= narrowest_span ? span_margin * width : std::max(std::fabs(values.low) / 100, 1.0);
  return value_span{values.low - room, values.high + room};
}

}  // namespace sohc::quicklook
