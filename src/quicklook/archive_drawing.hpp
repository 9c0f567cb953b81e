// Draws the archive's figure with cairo onto any surface (PNG, PDF or SVG):
// a panel a field, each plot with its values' axis (ticks, the power of ten
// of their labels over them, the field's name and units upright beside
// them) and the time (or the directories) under it; then the directories
// that failed or did not run, by name, and the legend of what is drawn.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "quicklook/archive_axis.hpp"
#include "quicklook/archive_layout.hpp"
#include "quicklook/archive_plot_drawing.hpp"
#include "quicklook/archive_values.hpp"
#include "quicklook/figure_options.hpp"
#include "quicklook/summary_series.hpp"

namespace sohc::quicklook {

// Texts as shown (see shown_text.hpp).
struct archive_panel_content {
  std::string title;
  std::string value_label;  // the field's name and units
  plotted_field values;
};

struct archive_content {
  std::string title;
  std::vector<archive_panel_content> panels;  // in the layout's order
  const archive_series* series;
  const archive_axis* axis;
  std::vector<std::string> labels;  // of the directories, as shown
  series_parts parts;
  archive_values values;
};

void draw_archive(cairo_t* cairo, const archive_layout& layout, const archive_content& content);

// How many lines name the directories not drawn: one for the failed, one
// for those not run, where there are any.
std::size_t name_lines_of(const archive_series& series);

}  // namespace sohc::quicklook
