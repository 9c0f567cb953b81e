// The values the archive's figure draws of a field: each directory's
// statistics as they are, or as anomalies, each minus the archive's mean
// of the means of its calendar month, so that a trend shows through the
// seasons. A value not drawn (a run that did not succeed, a statistic
// that is not finite, an anomaly of a directory without a date) is NaN.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "quicklook/archive_layout.hpp"
#include "quicklook/figure_options.hpp"
#include "quicklook/summary_series.hpp"

namespace sohc::quicklook {

struct plotted_field {
  std::vector<double> mean, std_dev, min, max;
};

plotted_field plotted_values(const archive_series& series, std::size_t field,
                             archive_values values);

// The mean of field `field`'s means over the directories of each calendar
// month, January first; NaN for a month without any.
std::array<double, 12> monthly_means(const archive_series& series, std::size_t field);

// The values a plot spans: every value of the parts drawn, with a little
// room above and below; none when no directory has one.
std::optional<value_span> span_of(const plotted_field& field, const series_parts& parts);

}  // namespace sohc::quicklook
