// What the command line chooses of a figure, and the reading of the
// options that choose it. Each reading returns what it read, or the line
// that says what is wrong with the text it was given.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/grid.hpp"
#include "common/option_reading.hpp"
#include "quicklook/figure_layout.hpp"

namespace sohc::quicklook {

// A fixed colour range of a field's maps.
struct value_range {
  double low, high;
};

// The parts of each field's series on the archive's figure.
enum class series_part { mean, band, range };
class series_parts {
 public:
  series_parts() = default;
  void add(series_part part) { bits_ |= bit(part); }
  bool has(series_part part) const { return (bits_ & bit(part)) != 0; }

 private:
  static unsigned bit(series_part part) { return 1U << static_cast<unsigned>(part); }
  unsigned bits_ = 0;
};

// The archive's values as they are, or each minus the archive's mean of
// its calendar month.
enum class archive_values { as_they_are, anomalies };

struct figure_options {
  // Indices into the run's field table, in the order the panels take.
  std::vector<std::size_t> fields;
  // The figure's title instead of the one it makes (empty for none), as shown.
  std::optional<std::string> title;
  // The maps'.
  std::array<std::optional<value_range>, field_count> ranges;
  statistics_display statistics = statistics_display::shown;
  // The archive's.
  series_parts series;
  archive_values values = archive_values::as_they_are;
};

// The figure sohc_quicklook draws without options: every field, the
// archive's means alone.
figure_options default_figure_options();

using sohc::option_reading;

// "ohc=3e10:5e10": a field's fixed colour range.
struct field_range {
  std::size_t field;
  value_range range;
};
option_reading<field_range> read_range(const std::string& text);

// "mean,band,range": the parts of the archive's series.
option_reading<series_parts> read_series(const std::string& text);

}  // namespace sohc::quicklook
