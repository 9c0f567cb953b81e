// Draws the whole figure with cairo onto any surface (PNG, PDF or SVG).
#pragma once

#include <cairo.h>

#include <array>
#include <string>

#include "common/grid.hpp"
#include "quicklook/colour_map.hpp"
#include "quicklook/figure_layout.hpp"

namespace sohc::quicklook {

struct panel_content {
  std::string title;
  const field_grid* grid;
  colour_map_kind kind;
  field_stats stats;
};

void draw_figure(cairo_t* cairo, const figure_layout& layout, int scale,
                 const std::array<panel_content, 4>& panels);

// The title text of a field: its long name (or, without one, its variable
// name) and its units in brackets; text from the dataset that is not valid
// UTF-8 or holds control characters is shown as '?'.
std::string title_of(const std::string& variable_name, const std::string& long_name,
                     const std::string& units);

}  // namespace sohc::quicklook
