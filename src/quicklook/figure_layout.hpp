// Where everything of the figure goes, in device units (pixels of a PNG,
// points of a PDF or SVG): four panels in a 2 x 2 grid in the order ohc,
// sst, ssha, omld, each with its title, map, colour bar and statistics line.
// The drawing and the tests both place things through this one function.
#pragma once

#include <array>

namespace sohc::quicklook {

struct box {
  double x, y, width, height;
};

struct panel_layout {
  box panel;
  box title;       // baseline area of the title text
  box map;         // the map, nx * scale by ny * scale, north up
  box colour_bar;  // the bar itself; its bottom is the map's lowest colour
  box ticks;       // tick labels, right of the bar
  box statistics;  // one line of six statistics under the map
  box legend;      // the non-finite colour's legend, under the statistics
};

struct figure_layout {
  double width, height;
  std::array<panel_layout, 4> panels;
};

figure_layout layout_figure(int scale);

// The device point at the centre of grid point (i, j), 0-based, i along x
// and j along y, in a panel's map: north up, so j = ny - 1 is the top row.
struct point {
  double x, y;
};
point map_point(const panel_layout& panel, int scale, int i, int j);

}  // namespace sohc::quicklook
