// Where everything of the figure goes, in device units (pixels of a PNG,
// points of a PDF or SVG). The figure is laid out in points for a page
// 180 mm wide, a two-column journal width, with no text below 7 pt there.
// At the top the figure's title, then the panels: one alone on a page half
// as wide (a journal's column), two side by side, three or four in a 2 x 2
// grid; each with its title, the map with its axes, a colour bar with its
// ticks and label, two lines of statistics (unless they are left out) and
// a legend. A map is as long along its grid's longer side as sohc_stats's
// window is wide, and its grid points are square, but that neither side is
// shorter than a colour bar and its labels need: a narrow band's rows (or
// a narrow strip's columns) are drawn longer. A PNG is the same figure at
// the size where each grid point is whole pixels square (`scale` of them
// for sohc_stats's window; for another grid, the most whole pixels that
// keep its map no longer than the window's, at least one), up to a bound
// on the pixels of a map beyond which its pixels show the grid's points
// nearest them; its text grows with the maps. The drawing and the tests
// both place things through these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quicklook/figure_geometry.hpp"
#include "quicklook/figure_output.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc::quicklook {

struct panel_layout {
  box panel;
  box title;         // the panel's title
  box left_axis;     // tick labels along the map's left edge
  box map;           // the map: whole device pixels in a PNG
  box bottom_axis;   // tick labels along the map's lower edge
  box colour_bar;    // the bar itself; its bottom is the map's lowest colour
  box bar_ticks;     // tick labels, right of the bar
  box bar_label;     // the bar's label (the units), turned upright, right of those
  box statistics;    // two lines under the axis; no height when left out
  box legend;        // what the grey and magenta cells mean, under those
  grid_extent grid;  // of the map: its cells split the map's box evenly
};

// Whether the panels show the lines of statistics.
enum class statistics_display { shown, left_out };

struct figure_shape {
  // The grid of each panel's map, in the order the panels are placed: 1 to 4.
  std::vector<grid_extent> maps;
  statistics_display statistics;
  // Each map's cell, its width over its height, where its coordinates tell
  // (map_axes.hpp cell_aspect); a map beyond these has square cells.
  std::vector<double> cell_aspects = {};
};

// The grid of sohc_stats's window, which maps have without options.
inline constexpr grid_extent window_grid{.rows = ny, .columns = nx};

// The most pixels along a map's side where its grid has more points than
// the map of the window at the scale has pixels (and in a page's image of
// a map): beyond, a pixel shows the grid point nearest its centre.
inline constexpr std::uint32_t largest_map_pixels = 4096;

// `panels` maps of sohc_stats's window.
figure_shape window_shape(std::size_t panels, statistics_display statistics);

// What sohc_quicklook draws without options: four maps of the window.
figure_shape default_figure_shape();

struct figure_layout {
  double width, height;
  double unit;  // device units a point
  box title;    // the figure's title
  std::vector<panel_layout> panels;

  // A text size in points, in device units.
  double text_size(double points) const { return points * unit; }
};

// The page of two panels side by side: 180 mm, in points.
inline constexpr double page_width_points = 180.0 / 25.4 * 72.0;

// Device units a point: 1 on a page; in a PNG, as many pixels as make each
// grid point of a map of sohc_stats's window `scale` pixels square.
double device_unit(figure_format format, int scale);

// The text sizes, in points.
inline constexpr double figure_title_points = 9;
inline constexpr double panel_title_points = 8;
inline constexpr double text_points = 7;

figure_layout layout_figure(figure_format format, int scale,
                            const figure_shape& shape = default_figure_shape());

// The device point at the centre of the map's cell drawn at `row` (from the
// top) and `column` (from the left).
point cell_centre(const panel_layout& panel, int column, int row);

}  // namespace sohc::quicklook
