// How maps are turned and labelled from the coordinates a dataset gives:
// north up and east right however the grid is stored, and grid indices
// whenever the coordinates cannot be trusted.
#include "quicklook/map_axes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quicklook/figure_layout.hpp"

namespace sohc::quicklook {
namespace {

void set_text(wire_text<axis_coordinate::text_capacity>& text, const char* value) {
  text.assign(value);
}

// A field's labels and the coordinates of its columns and rows, as the
// reader gives them.
struct labelled_grid {
  field_labels labels{};
  std::vector<double> columns;
  std::vector<double> rows;
};

// Evenly spaced coordinates from `first` to `last`, with CF units.
void set_axis(axis_coordinate& axis, std::vector<double>& values, int count, double first,
              double last, const char* units) {
  axis.found = 1;
  set_text(axis.units, units);
  values.resize(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = first + (last - first) * static_cast<double>(k) / (count - 1);
  }
}
void set_x(labelled_grid& grid, double first, double last, const char* units) {
  set_axis(grid.labels.x, grid.columns, nx, first, last, units);
}
void set_y(labelled_grid& grid, double first, double last, const char* units) {
  set_axis(grid.labels.y, grid.rows, ny, first, last, units);
}

// A global grid, 0.5625 degrees between columns and 0.5 between rows,
// stored from south to north and from west to east.
std::unique_ptr<labelled_grid> global_grid() {
  auto grid = std::make_unique<labelled_grid>();
  grid->labels = field_labels{};
  set_x(*grid, -180, 180, "degrees_east");
  set_y(*grid, -60, 60, "degrees_north");
  return grid;
}

map_axes axes_of(const labelled_grid& grid) {
  return quicklook::axes_of(grid.labels, grid.columns, grid.rows);
}

const axis_tick* tick_labelled(const std::vector<axis_tick>& ticks, const std::string& label) {
  for (const axis_tick& tick : ticks) {
    if (tick.label == label) return &tick;
  }
  return nullptr;
}

TEST(MapAxes, NorthIsUpAndEastRightHoweverTheGridIsStored) {
  struct orientation {
    const char* name;
    bool north_first;
    bool east_first;
  };
  for (const orientation o :
       {orientation{"south to north, west to east", false, false},
        orientation{"north to south", true, false}, orientation{"east to west", false, true},
        orientation{"north to south, east to west", true, true}}) {
    SCOPED_TRACE(o.name);
    auto labels = global_grid();
    if (o.north_first) set_y(*labels, 60, -60, "degrees_north");
    if (o.east_first) set_x(*labels, 180, -180, "degrees_east");
    const map_axes axes = axes_of(*labels);
    ASSERT_EQ(axes.frame, map_frame::geographic);
    // The northernmost row is drawn at the top, the easternmost column at the right.
    const int northern_row = o.north_first ? 0 : ny - 1;
    const int eastern_column = o.east_first ? 0 : nx - 1;
    EXPECT_EQ(drawn_row(axes, northern_row), 0);
    EXPECT_EQ(drawn_row(axes, ny - 1 - northern_row), ny - 1);
    EXPECT_EQ(drawn_column(axes, eastern_column), nx - 1);
    EXPECT_EQ(drawn_column(axes, nx - 1 - eastern_column), 0);

    // Ticks at round degrees, where those latitudes and longitudes are drawn.
    const auto left = left_ticks(axes);
    const axis_tick* north = tick_labelled(left, "60\u00b0N");
    const axis_tick* equator = tick_labelled(left, "0\u00b0");
    const axis_tick* south = tick_labelled(left, "60\u00b0S");
    ASSERT_TRUE(north && equator && south);
    EXPECT_DOUBLE_EQ(north->position, 0.5);
    EXPECT_DOUBLE_EQ(equator->position, ny / 2.0);
    EXPECT_DOUBLE_EQ(south->position, ny - 0.5);
    const auto bottom = bottom_ticks(axes);
    const axis_tick* west = tick_labelled(bottom, "90\u00b0W");
    const axis_tick* east = tick_labelled(bottom, "90\u00b0E");
    ASSERT_TRUE(west && east);
    EXPECT_DOUBLE_EQ(west->position, nx / 4.0 + 0.25);
    EXPECT_DOUBLE_EQ(east->position, 3 * nx / 4.0 - 0.25);
    EXPECT_TRUE(tick_labelled(bottom, "180\u00b0"));
  }
}

TEST(MapAxes, LongitudesPastTheDatelineAreNamedEastOrWest) {
  auto labels = global_grid();
  set_x(*labels, 0, 360, "degree_east");
  const auto bottom = bottom_ticks(axes_of(*labels));
  for (const char* label : {"0\u00b0", "90\u00b0E", "180\u00b0", "90\u00b0W"}) {
    EXPECT_TRUE(tick_labelled(bottom, label)) << label;
  }
}

// Longitudes kept within -180..180 jump where the grid crosses the date
// line (..., 179.8, -180, -179.8, ...); the map runs on across it, as the
// grid does, whichever way it is stored.
TEST(MapAxes, LongitudesWrittenAcrossTheDatelineAreDrawnAsAMap) {
  struct crossing {
    const char* name;
    double first, last;  // as the grid runs, past 180 where it crosses
    double date_line_column;
  };
  const crossing cases[] = {
      {"west to east across the date line", 120, 240, (nx - 1) / 2.0 + 0.5},
      {"east to west across the date line", 240, 120, (nx - 1) / 2.0 + 0.5},
      {"round the globe from Greenwich", 0, 360, 320.5},
  };
  for (const crossing& c : cases) {
    SCOPED_TRACE(c.name);
    auto labels = global_grid();
    set_x(*labels, c.first, c.last, "degrees_east");
    for (double& longitude : labels->columns) {
      if (longitude > 180) longitude -= 360;
    }
    const map_axes axes = axes_of(*labels);
    ASSERT_EQ(axes.frame, map_frame::geographic);
    // East is right: the column drawn at the right is the grid's eastern end.
    const bool east_first = c.first > c.last;
    EXPECT_EQ(drawn_column(axes, east_first ? 0 : nx - 1), nx - 1);
    const auto bottom = bottom_ticks(axes);
    const axis_tick* date_line = tick_labelled(bottom, "180°");
    ASSERT_TRUE(date_line);
    EXPECT_NEAR(date_line->position, c.date_line_column, 1e-9);
  }
}

TEST(MapAxes, CoordinatesNamedByStandardNameOrAxisAreTaken) {
  auto labels = global_grid();
  set_text(labels->labels.x.units, "degrees");
  set_text(labels->labels.x.standard_name, "longitude");
  set_text(labels->labels.y.units, "degrees");
  set_text(labels->labels.y.axis, "Y");
  EXPECT_EQ(axes_of(*labels).frame, map_frame::geographic);
}

// Coordinates that cannot place the map draw it in grid indices, the grid's
// own orientation: its last row at the top.
TEST(MapAxes, UntrustedCoordinatesGiveGridIndices) {
  using reason = map_axes::without_coordinates;
  struct damage {
    const char* name;
    std::function<void(labelled_grid&)> apply;
    reason why;
  };
  const damage cases[] = {
      {"no latitude", [](labelled_grid& g) { g.labels.y.found = 0; }, reason::none_found},
      // A curvilinear grid's rows and columns: whatever x and y say, its
      // 2-D coordinates place no row or column.
      {"2-D latitude and longitude",
       [](labelled_grid& g) { g.labels.placement = grid_placement::curvilinear; },
       reason::curvilinear},
      {"no longitude", [](labelled_grid& g) { g.labels.x.found = 0; }, reason::none_found},
      {"units of neither", [](labelled_grid& g) { set_text(g.labels.y.units, "m"); },
       reason::none_found},
      {"x and y swapped",
       [](labelled_grid& g) {
         set_text(g.labels.x.units, "degrees_north");
         set_text(g.labels.y.units, "degrees_east");
       },
       reason::none_found},
      {"a latitude repeated", [](labelled_grid& g) { g.rows[5] = g.rows[4]; }, reason::not_usable},
      {"latitudes turning back", [](labelled_grid& g) { g.rows[100] = -70; }, reason::not_usable},
      {"a latitude not a number", [](labelled_grid& g) { g.rows[7] = std::nan(""); },
       reason::not_usable},
      {"an infinite longitude", [](labelled_grid& g) { g.columns[nx - 1] = INFINITY; },
       reason::not_usable},
      {"latitudes past the pole", [](labelled_grid& g) { set_y(g, -60, 91, "degrees_north"); },
       reason::not_usable},
      {"longitudes round more than once",
       [](labelled_grid& g) { set_x(g, 0, 361, "degrees_east"); }, reason::not_usable},
      {"longitudes far out", [](labelled_grid& g) { set_x(g, 1000, 1100, "degrees_east"); },
       reason::not_usable},
      {"longitudes turning back across the date line",
       [](labelled_grid& g) {
         set_x(g, 120, 240, "degrees_east");
         for (double& longitude : g.columns) {
           if (longitude > 180) longitude -= 360;
         }
         g.columns[nx - 1] = 170;
       },
       reason::not_usable},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.name);
    auto labels = global_grid();
    d.apply(*labels);
    const map_axes axes = axes_of(*labels);
    EXPECT_EQ(axes.frame, map_frame::grid_indices);
    EXPECT_EQ(axes.reason, d.why);
    EXPECT_EQ(drawn_row(axes, 0), ny - 1);
    EXPECT_EQ(drawn_column(axes, 0), 0);
    const auto left = left_ticks(axes);
    const auto bottom = bottom_ticks(axes);
    const axis_tick* first_row = tick_labelled(left, "1");
    const axis_tick* first_column = tick_labelled(bottom, "1");
    ASSERT_TRUE(first_row && first_column);
    EXPECT_DOUBLE_EQ(first_row->position, ny - 0.5);
    EXPECT_DOUBLE_EQ(first_column->position, 0.5);
    EXPECT_TRUE(tick_labelled(left, "200"));
    EXPECT_TRUE(tick_labelled(bottom, "600"));
  }
}

// A region may be one row, one column or one point: its axes have one tick
// each, at the cell's own value; grid indices of a few cells are each
// labelled once.
TEST(MapAxes, GridsOfFewCellsHaveTicksOfTheirOwn) {
  labelled_grid one_row;
  set_axis(one_row.labels.x, one_row.columns, 80, 170.125, 189.875, "degrees_east");
  one_row.labels.y.found = 1;
  set_text(one_row.labels.y.units, "degrees_north");
  one_row.rows = {10.125};
  const map_axes row_axes = axes_of(one_row);
  ASSERT_EQ(row_axes.frame, map_frame::geographic);
  const auto left = left_ticks(row_axes);
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].label, "10.125\u00b0N");
  EXPECT_DOUBLE_EQ(left[0].position, 0.5);
  EXPECT_TRUE(tick_labelled(bottom_ticks(row_axes), "180\u00b0"));

  struct index_case {
    grid_extent grid;
    std::vector<std::string> columns;
  };
  const index_case cases[] = {
      {{1, 1}, {"1"}},
      {{2, 3}, {"1", "2", "3"}},
      {{5, 12}, {"1", "5", "10"}},
  };
  for (const index_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.grid.columns) + " columns");
    const map_axes axes = index_axes(c.grid);
    std::vector<std::string> labels;
    for (const axis_tick& tick : bottom_ticks(axes)) labels.push_back(tick.label);
    EXPECT_EQ(labels, c.columns);
    EXPECT_EQ(left_ticks(axes).front().label, "1");
  }
}

// Where the labels of the wanted step do not fit their edge, coarser round
// steps are tried; where none fits, one tick is left, which meets no other.
TEST(MapAxes, TicksCoarsenUntilTheirLabelsFit) {
  auto labels = global_grid();
  const map_axes axes = axes_of(*labels);
  const auto at_most_three = [](const std::vector<axis_tick>& ticks) { return ticks.size() <= 3; };
  const auto bottom = bottom_ticks(axes, at_most_three);
  ASSERT_EQ(bottom.size(), 3U);
  EXPECT_EQ(bottom[0].label, "180\u00b0");
  EXPECT_EQ(bottom[1].label, "0\u00b0");
  EXPECT_EQ(bottom[2].label, "180\u00b0");
  EXPECT_EQ(left_ticks(axes, at_most_three).size(), 3U);
  const auto never = [](const std::vector<axis_tick>&) { return false; };
  EXPECT_EQ(left_ticks(axes, never).size(), 1U);
  EXPECT_EQ(bottom_ticks(index_axes(window_grid), never).size(), 1U);
}

}  // namespace
}  // namespace sohc::quicklook
