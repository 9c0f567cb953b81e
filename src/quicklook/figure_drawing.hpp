// Draws the map figure with cairo onto any surface (PNG, PDF or SVG).
#pragma once

#include <cairo.h>

#include <array>
#include <string>
#include <vector>

#include "common/grid.hpp"
#include "quicklook/colour_map.hpp"
#include "quicklook/field_colouring.hpp"
#include "quicklook/figure_layout.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/map_axes.hpp"

namespace sohc::quicklook {

// What one panel shows; texts as shown (see shown_text.hpp).
struct panel_content {
  std::string title;
  std::string units;  // typeset, the colour bar's label; empty for none
  field_view field;
  colour_map_kind kind;
  colour_range range;  // of the colours
  field_stats stats;
  map_axes axes;
  // What the field holds that sohc_stats does not expect, in words
  // (field_notes_text.hpp); empty for nothing.
  std::string notes;
};

// The panels in the order the layout places them.
struct figure_content {
  std::string title;
  // The end of a title too long for the figure that stays: the user's
  // own keeps its start; the one made of the dataset's title, the
  // directory, the date and the record keeps its end, the date whole.
  kept_end title_kept = kept_end::start;
  std::vector<panel_content> panels;
};

void draw_figure(cairo_t* cairo, const figure_layout& layout, const figure_content& content);

// What a panel's title names: the field's variable, its long name if it
// has one, and its units.
struct field_naming {
  std::string variable;
  std::string long_name;
  std::string units;
};

// The title text of a field: its variable name, its long name if it has
// one, and its units in brackets, each as shown.
std::string title_of(const field_naming& naming);

// The statistics as two lines, every number in one format: as many
// decimals as give the largest of the deviation, mean, minimum and maximum
// five significant digits; where that is tiny or huge, five significant
// digits and a power of ten each.
std::array<std::string, 2> statistics_lines(const field_stats& stats);

}  // namespace sohc::quicklook
