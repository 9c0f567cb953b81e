// The map figure's texts as its layout places them: measured with cairo as
// they are drawn, no two of them meet and none leaves the figure, for
// fields of every magnitude from 1e-6 to 1e12, in every shape the options
// give the figure.
#include "quicklook/figure_drawing.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quicklook/field_colouring.hpp"
#include "quicklook/figure_layout.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/map_axes.hpp"
#include "quicklook/unit_text.hpp"
#include "text_overlap.hpp"

namespace sohc::quicklook {
namespace {

// The values of one panel: from `low` to `high` along x, with a missing
// point and a NaN where the grid has room, so that the legend has both its
// entries.
struct field_values {
  double low, high;
};

std::vector<float> grid_of(const field_values& values, grid_extent grid) {
  std::vector<float> field(grid.points());
  for (std::size_t k = 0; k < field.size(); ++k) {
    const double along =
        grid.columns > 1 ? static_cast<double>(k % grid.columns) / (grid.columns - 1) : 0.5;
    field[k] = static_cast<float>(values.low + (values.high - values.low) * along);
  }
  if (field.size() > 8) {
    field[7] = missing_value;
    field[8] = std::numeric_limits<float>::quiet_NaN();
  }
  return field;
}

field_stats stats_of(const field_values& values, grid_extent grid) {
  return {.valid_count = static_cast<std::int32_t>(grid.points()) - 1,
          .outlier_count = 12,
          .std_dev = (values.high - values.low) / 3.4,
          .mean = (values.low + values.high) / 2,
          .min_value = static_cast<float>(values.low),
          .max_value = static_cast<float>(values.high)};
}

// Degrees on even panels (a box of a global quarter-degree grid across
// 180 degrees, its longitudes written -180..180), grid indices (and the
// legend's note) on odd ones: of a grid with no coordinates on the second,
// of a curvilinear grid on the fourth.
map_axes axes_for(std::size_t panel, grid_extent grid) {
  std::vector<double> latitudes(grid.rows);
  std::vector<double> longitudes(grid.columns);
  for (std::size_t j = 0; j < latitudes.size(); ++j) {
    latitudes[j] = -60.125 + 0.25 * static_cast<double>(j % 600);
  }
  for (std::size_t i = 0; i < longitudes.size(); ++i) {
    longitudes[i] = std::remainder(100.125 + 0.25 * static_cast<double>(i), 360.0);
  }
  if (panel % 2 == 1) {
    map_axes axes = index_axes(grid);
    if (panel % 4 == 3) axes.reason = map_axes::without_coordinates::curvilinear;
    return axes;
  }
  field_labels labels{};
  labels.x.found = 1;
  labels.y.found = 1;
  labels.x.units.assign("degrees_east");
  labels.y.units.assign("degrees_north");
  return axes_of(labels, longitudes, latitudes);
}

struct drawn_texts {
  std::vector<text_box> boxes;
  figure_layout layout;
};

drawn_texts draw_and_measure(figure_format format, const figure_shape& shape,
                             const std::vector<field_values>& fields,
                             const std::vector<std::string>& notes = {}) {
  constexpr int scale = 1;
  const figure_layout layout = layout_figure(format, scale, shape);
  std::vector<std::vector<float>> grids;
  figure_content content;
  content.title =
      "A title as long as a dataset's title can be, with the directory's name and the date of "
      "its record, 2003-05-16 12:30, record 5 of 12";
  const std::string units = typeset_units("J m-2");
  for (std::size_t k = 0; k < shape.maps.size(); ++k) {
    const field_values& values = fields[k % fields.size()];
    const grid_extent grid = shape.maps[k];
    const std::vector<float>& field = grids.emplace_back(grid_of(values, grid));
    const colour_map_kind kind = k == 2 ? colour_map_kind::diverging : colour_map_kind::sequential;
    content.panels.push_back({
        .title = title_of(
            {.variable = "ohc",
             .long_name = "ocean heat content of the upper 700 metres, vertically integrated",
             .units = units}),
        .units = units,
        .field = {.values = field, .extent = grid},
        .kind = kind,
        .range = range_of(field, kind),
        .stats = stats_of(values, grid),
        .axes = axes_for(k, grid),
        .notes = notes.empty() ? std::string() : notes[k % notes.size()],
    });
  }
  // An image for a PNG's layout (whose maps are copied in pixel by pixel),
  // a surface that only records for a page's.
  cairo_surface_t* surface =
      format == figure_format::png
          ? cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                       static_cast<int>(std::ceil(layout.width)),
                                       static_cast<int>(std::ceil(layout.height)))
          : cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr);
  cairo_t* cairo = cairo_create(surface);
  drawn_texts drawn{{}, layout};
  record_text_boxes(cairo, drawn.boxes);
  draw_figure(cairo, layout, content);
  EXPECT_EQ(cairo_status(cairo), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return drawn;
}

// Every fault of the drawn figure: texts on each other or past its edges,
// a text on a map, a map past the figure's edges.
std::vector<std::string> faults_of(const drawn_texts& drawn) {
  const figure_layout& layout = drawn.layout;
  std::vector<std::string> faults = text_faults(drawn.boxes, layout.width, layout.height);
  for (const panel_layout& panel : layout.panels) {
    const box& map = panel.map;
    if (map.x < 0 || map.y < 0 || map.right() > layout.width || map.bottom() > layout.height) {
      faults.push_back("a map leaves the figure");
    }
    for (const text_box& text : drawn.boxes) {
      if (intersect(text.area, map)) faults.push_back('"' + text.text + "\" lies on a map");
    }
  }
  return faults;
}

// Values about `magnitude` as fields hold them: a wide range from zero up,
// one either side of zero, one a tenth either side of the magnitude, a
// negative one and one that differs only in the fourth digit.
std::vector<field_values> fields_about(double magnitude) {
  return {{0, 4.2 * magnitude},
          {1.3 * magnitude, 2.9 * magnitude},
          {-0.8 * magnitude, 0.8 * magnitude},
          {-9.7 * magnitude, -9.6 * magnitude},
          {0.9 * magnitude, 1.1 * magnitude},
          {magnitude, 1.0004 * magnitude}};
}

TEST(FigureDrawing, NoTextMeetsAnotherAtAnyMagnitude) {
  const figure_shape shapes[] = {
      default_figure_shape(),
      window_shape(1, statistics_display::shown),
      window_shape(2, statistics_display::left_out),
      window_shape(3, statistics_display::shown),
  };
  for (int exponent = -6; exponent <= 12; ++exponent) {
    const std::vector<field_values> fields = fields_about(std::pow(10.0, exponent));
    for (const figure_format format : {figure_format::png, figure_format::pdf}) {
      for (const figure_shape& shape : shapes) {
        SCOPED_TRACE("1e" + std::to_string(exponent) + ", " + std::to_string(shape.maps.size()) +
                     " panels, " + (format == figure_format::png ? "PNG" : "PDF"));
        // Every field in every panel place: the panels differ in their axes.
        for (std::size_t first = 0; first < fields.size(); first += shape.maps.size()) {
          std::vector<field_values> placed(fields.begin() + static_cast<std::ptrdiff_t>(first),
                                           fields.end());
          const drawn_texts drawn = draw_and_measure(format, shape, placed);
          EXPECT_GT(drawn.boxes.size(), 10U * shape.maps.size());
          for (const std::string& fault : faults_of(drawn)) ADD_FAILURE() << fault;
        }
      }
    }
  }
}

// A map in grid indices says why in its legend, however much of the
// legend its entries leave it: no coordinates, or the 2-D ones of a
// curvilinear grid.
TEST(FigureDrawing, ALegendSaysWhyItsMapIsInGridIndices) {
  const drawn_texts drawn =
      draw_and_measure(figure_format::pdf, default_figure_shape(), fields_about(1));
  for (const char* note : {"axes: grid indices (no latitude", "axes: grid indices (curvilinear"}) {
    SCOPED_TRACE(note);
    EXPECT_EQ(std::count_if(drawn.boxes.begin(), drawn.boxes.end(),
                            [&](const text_box& text) { return text.text.starts_with(note); }),
              1);
  }
}

// Maps of any grid a region gives, alone or beside others: a global grid,
// small boxes, a band of one row, a single point, tall strips, more points
// than a map has pixels; the panels' legends also carry the mark of notes.
TEST(FigureDrawing, NoTextMeetsAnotherOnMapsOfAnyGrid) {
  struct grid_case {
    const char* name;
    std::vector<grid_extent> maps;
    bool png;  // also drawn as a PNG (beyond the pixel bound, a page only)
  };
  const auto four = [](grid_extent grid) { return std::vector<grid_extent>(4, grid); };
  const grid_case cases[] = {
      {"global quarter degrees", four({720, 1440}), true},
      {"a box of 10 degrees", four({40, 40}), true},
      {"a box across 180 degrees", four({40, 80}), true},
      {"one row", four({1, 1440}), true},
      {"one point", four({1, 1}), true},
      {"two by three", four({2, 3}), true},
      {"a tall box", four({400, 40}), true},
      {"a strip of two columns", four({2000, 2}), true},
      {"more points than pixels", four({100, 6000}), false},
      {"grids of their own", {window_grid, {40, 40}, {720, 1440}, {1, 50}}, true},
  };
  const std::vector<std::string> notes = {
      "holds NaN, holds its _FillValue",
      "is larger than the block read (--whole-grid reads all of it)"};
  for (const grid_case& c : cases) {
    for (const double magnitude : {1e-6, 1.0, 1e12}) {
      for (const figure_format format : {figure_format::png, figure_format::pdf}) {
        if (format == figure_format::png && !c.png) continue;
        for (const std::size_t panels : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
          SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(magnitude) + ", " +
                       std::to_string(panels) + " panels, " +
                       (format == figure_format::png ? "PNG" : "PDF"));
          const figure_shape shape{
              .maps = std::vector<grid_extent>(
                  c.maps.begin(), c.maps.begin() + static_cast<std::ptrdiff_t>(panels)),
              .statistics = panels == 2 ? statistics_display::left_out : statistics_display::shown};
          const drawn_texts drawn = draw_and_measure(format, shape, fields_about(magnitude), notes);
          for (const std::string& fault : faults_of(drawn)) ADD_FAILURE() << fault;
        }
      }
    }
  }
}

// In a PNG a map's grid point is whole pixels square, as many as keep the
// map no longer than the window's at the scale (at least one), up to the
// bound on a map's pixels; its shorter side never shorter than a bar needs.
TEST(FigureLayout, GivesEachGridPointWholePixels) {
  struct size_case {
    grid_extent grid;
    int scale;
    double width, height;  // of the map, in pixels
  };
  const size_case cases[] = {
      {window_grid, 2, 1282, 482}, {{720, 1440}, 2, 1440, 720},
      {{720, 1440}, 1, 1440, 720}, {{40, 80}, 2, 1280, 640},
      {{80, 40}, 3, 960, 1920},    {{100, 6000}, 1, largest_map_pixels, 690},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.grid.rows) + " x " + std::to_string(c.grid.columns));
    const figure_layout layout =
        layout_figure(figure_format::png, c.scale, {.maps = {c.grid}, .statistics = {}});
    EXPECT_EQ(layout.panels[0].map.width, c.width);
    EXPECT_EQ(layout.panels[0].map.height, c.height);
  }
}

// A title too long for its figure is shortened, never cut through the
// date: the one the figure makes keeps its end (the directory, the date,
// the record); the user's own keeps its start.
TEST(FigureDrawing, ALongTitleKeepsItsDate) {
  const std::string made =
      "A dataset's title as long as a model's description of its run can be, on and on  \u00b7  "
      "run01  \u00b7  2003-05-16 12:30  \u00b7  record 5 of 12";
  const struct {
    kept_end kept;
    bool (*shortened)(const std::string&);
  } cases[] = {
      {kept_end::end,
       [](const std::string& title) {
         return title.starts_with("...") &&
                title.ends_with("2003-05-16 12:30  \u00b7  record 5 of 12");
       }},
      {kept_end::start,
       [](const std::string& title) {
         return title.starts_with("A dataset's title") && title.ends_with("...");
       }},
  };
  for (const auto& c : cases) {
    const figure_layout layout = layout_figure(figure_format::pdf, 1, window_shape(1, {}));
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr);
    cairo_t* cairo = cairo_create(surface);
    std::vector<text_box> boxes;
    record_text_boxes(cairo, boxes);
    draw_figure(cairo, layout, {.title = made, .title_kept = c.kept, .panels = {}});
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(c.shortened(boxes[0].text)) << boxes[0].text;
  }
}

// The labels of a bar in a power of ten say so once, in the bar's label;
// labels in full stay so.
TEST(FigureDrawing, LabelsLargeAndTinyValuesInAPowerOfTen) {
  struct label_case {
    field_values values;
    std::string bar_label;
    std::string some_tick;
  };
  const label_case cases[] = {
      {{4.0e10, 4.4e10}, "\u00d710\u00b9\u2070 J m\u207b\u00b2", "4.2"},
      {{2e-6, 6e-6}, "\u00d710\u207b\u2076 J m\u207b\u00b2", "4"},
      {{20, 28}, "J m\u207b\u00b2", "24"},
      {{0, 9000}, "J m\u207b\u00b2", "4000"},
  };
  for (const label_case& c : cases) {
    SCOPED_TRACE(c.bar_label);
    const drawn_texts drawn = draw_and_measure(
        figure_format::pdf, window_shape(1, statistics_display::shown), {c.values});
    const auto drawn_text = [&](const std::string& text) {
      for (const text_box& box : drawn.boxes) {
        if (box.text == text) return true;
      }
      return false;
    };
    EXPECT_TRUE(drawn_text(c.bar_label));
    EXPECT_TRUE(drawn_text(c.some_tick));
  }
}

// The statistics keep five significant digits at every magnitude: with
// decimals where those are few, in powers of ten where they would be a
// run of zeros or of digits.
TEST(FigureDrawing, WritesStatisticsToFiveDigitsAtAnyMagnitude) {
  struct statistics_case {
    field_stats stats;
    std::array<std::string, 2> lines;
  };
  const statistics_case cases[] = {
      {{98283, 0, 26.03325, 90.44955, 31.97525F, 125.9945F},
       {"valid 98283   outliers 0   std dev 26.03", "mean 90.45   min 31.98   max 125.99"}},
      {{98283, 2, 2.6e-8, 9.045e-7, 3.1975e-7F, 1.2599e-6F},
       {"valid 98283   outliers 2   std dev 2.6000e-08",
        "mean 9.0450e-07   min 3.1975e-07   max 1.2599e-06"}},
      {{10, 0, 1.2731e9, 4.2625e10, 3.9483e10F, 4.48e10F},
       {"valid 10   outliers 0   std dev 1.2731e+09",
        "mean 4.2625e+10   min 3.9483e+10   max 4.4800e+10"}},
      {{0, 0, 0, 0, 0, 0}, {"no valid point", ""}},
  };
  for (const statistics_case& c : cases) EXPECT_EQ(statistics_lines(c.stats), c.lines);
}

}  // namespace
}  // namespace sohc::quicklook
