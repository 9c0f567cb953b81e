#include "quicklook/figure_layout.hpp"

#include <cmath>

#include "common/grid.hpp"

namespace sohc::quicklook {
namespace {

constexpr double margin = 16;
constexpr double title_height = 28;
constexpr double bar_gap = 12;
constexpr double bar_width = 16;
constexpr double tick_width = 84;
constexpr double line_height = 20;
constexpr double bar_end = 10;  // the end markers above and below the bar

}  // namespace

figure_layout layout_figure(int scale) {
  const double map_width = static_cast<double>(nx) * scale;
  const double map_height = static_cast<double>(ny) * scale;
  const double panel_width = margin + map_width + bar_gap + bar_width + tick_width;
  const double panel_height = margin + title_height + map_height + 2 * line_height + margin;
  figure_layout figure{2 * panel_width, 2 * panel_height, {}};
  for (int k = 0; k < 4; ++k) {
    const int column = k % 2;
    const int row = k / 2;
    const double left = column * panel_width;
    const double top = row * panel_height;
    panel_layout& p = figure.panels[static_cast<std::size_t>(k)];
    p.panel = {left, top, panel_width, panel_height};
    p.title = {left + margin, top + margin, map_width, title_height};
    p.map = {left + margin, top + margin + title_height, map_width, map_height};
    p.colour_bar = {p.map.x + map_width + bar_gap, p.map.y + bar_end, bar_width,
                    map_height - 2 * bar_end};
    p.ticks = {p.colour_bar.x + bar_width + 4, p.map.y, tick_width - 4, map_height};
    p.statistics = {p.map.x, p.map.y + map_height, map_width + bar_gap + bar_width + tick_width,
                    line_height};
    p.legend = {p.map.x, p.statistics.y + line_height, map_width, line_height};
  }
  return figure;
}

point map_point(const panel_layout& panel, int scale, int i, int j) {
  return {panel.map.x + (i + 0.5) * scale, panel.map.y + (ny - 1 - j + 0.5) * scale};
}

}  // namespace sohc::quicklook
