// Draws the archive's figure with cairo onto any surface (PNG, PDF or SVG):
// per field, the mean with a band of one standard deviation either side,
// the minimum and maximum as thin lines, over the directories in the
// summary's order, and every failed directory marked on the lower edge.
#pragma once

#include <cairo.h>

#include <array>
#include <optional>
#include <string>

#include "common/grid.hpp"
#include "quicklook/archive_layout.hpp"
#include "quicklook/colour_map.hpp"
#include "quicklook/summary_series.hpp"

namespace sohc::quicklook {

inline constexpr rgb band_colour{198, 219, 239};
inline constexpr rgb mean_colour{8, 81, 156};
inline constexpr rgb extremes_colour{140, 140, 140};
inline constexpr rgb failure_colour{215, 48, 39};

// Texts as shown (see shown_text.hpp).
struct archive_content {
  std::string title;
  std::array<std::string, field_count> panel_titles;
  const archive_series* series;
};

void draw_archive(cairo_t* cairo, const archive_layout& layout, const archive_content& content);

// The values field `field`'s plot spans: every statistic drawn, with a
// little room above and below; none when no directory has one.
std::optional<value_span> span_of(const archive_series& series, std::size_t field);

}  // namespace sohc::quicklook
