// A map's colour bar: the colours from the bottom of the range to its top,
// triangles at the ends for the values beyond, ticks with their labels on
// the right and, beyond them, the bar's label (the units, and the power of
// ten the tick labels are in) turned upright. The tick labels are measured
// before they are placed: where they would reach the bar's label they are
// fewer (a coarser step needs fewer decimals), and where even two would,
// cut.
#pragma once

#include <cairo.h>

#include <string>

#include "quicklook/colour_map.hpp"
#include "quicklook/field_colouring.hpp"
#include "quicklook/figure_layout.hpp"

namespace sohc::quicklook {

// `units` as shown and typeset; empty for none.
void draw_colour_bar(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
                     const colour_table& table, const colour_range& range,
                     const std::string& units);

}  // namespace sohc::quicklook
