// The map figure's texts as its layout places them: measured with cairo as
// they are drawn, no two of them meet and none leaves the figure, for
// fields of every magnitude from 1e-6 to 1e12, in every shape the options
// give the figure.
#include "quicklook/figure_drawing.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quicklook/field_colouring.hpp"
#include "quicklook/figure_layout.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/unit_text.hpp"
#include "text_overlap.hpp"

namespace sohc::quicklook {
namespace {

// The values of one panel: from `low` to `high` along x, with a missing
// point and a NaN, so that the legend has both its entries.
struct field_values {
  double low, high;
};

std::unique_ptr<field_grid> grid_of(const field_values& values) {
  auto grid = std::make_unique<field_grid>();
  for (std::size_t k = 0; k < grid->size(); ++k) {
    const double along = static_cast<double>(k % nx) / (nx - 1);
    (*grid)[k] = static_cast<float>(values.low + (values.high - values.low) * along);
  }
  (*grid)[7] = missing_value;
  (*grid)[8] = std::numeric_limits<float>::quiet_NaN();
  return grid;
}

field_stats stats_of(const field_values& values) {
  return {.valid_count = grid_points - 1,
          .outlier_count = 12,
          .std_dev = (values.high - values.low) / 3.4,
          .mean = (values.low + values.high) / 2,
          .min_value = static_cast<float>(values.low),
          .max_value = static_cast<float>(values.high)};
}

// Degrees on even panels, grid indices (and the legend's note) on odd ones.
map_axes axes_for(std::size_t panel) {
  map_axes axes;
  if (panel % 2 == 1) return axes;
  axes.geographic = true;
  for (int j = 0; j < ny; ++j) axes.latitudes.push_back(-60 + 120.0 * j / (ny - 1));
  for (int i = 0; i < nx; ++i) axes.longitudes.push_back(-180 + 360.0 * i / (nx - 1));
  return axes;
}

struct drawn_texts {
  std::vector<text_box> boxes;
  double width, height;
};

drawn_texts draw_and_measure(figure_format format, const figure_shape& shape,
                             const std::vector<field_values>& fields) {
  constexpr int scale = 1;
  const figure_layout layout = layout_figure(format, scale, shape);
  std::vector<std::unique_ptr<field_grid>> grids;
  figure_content content;
  content.title =
      "A title as long as a dataset's title can be, with the directory's name and the date of "
      "its record, 2003-05-16 12:30, record 5 of 12";
  const std::string units = typeset_units("J m-2");
  for (std::size_t k = 0; k < shape.panels; ++k) {
    const field_values& values = fields[k % fields.size()];
    const field_grid& grid = *grids.emplace_back(grid_of(values));
    const colour_map_kind kind = k == 2 ? colour_map_kind::diverging : colour_map_kind::sequential;
    content.panels.push_back({
        .title = title_of(
            "ohc", "ocean heat content of the upper 700 metres, vertically integrated", units),
        .units = units,
        .grid = &grid,
        .kind = kind,
        .range = range_of(grid, kind),
        .stats = stats_of(values),
        .axes = axes_for(k),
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
  drawn_texts drawn{{}, layout.width, layout.height};
  record_text_boxes(cairo, drawn.boxes);
  draw_figure(cairo, layout, scale, content);
  EXPECT_EQ(cairo_status(cairo), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return drawn;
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
      default_figure_shape,
      {.panels = 1, .statistics = statistics_display::shown},
      {.panels = 2, .statistics = statistics_display::left_out},
      {.panels = 3, .statistics = statistics_display::shown},
  };
  for (int exponent = -6; exponent <= 12; ++exponent) {
    const std::vector<field_values> fields = fields_about(std::pow(10.0, exponent));
    for (const figure_format format : {figure_format::png, figure_format::pdf}) {
      for (const figure_shape& shape : shapes) {
        SCOPED_TRACE("1e" + std::to_string(exponent) + ", " + std::to_string(shape.panels) +
                     " panels, " + (format == figure_format::png ? "PNG" : "PDF"));
        // Every field in every panel place: the panels differ in their axes.
        for (std::size_t first = 0; first < fields.size(); first += shape.panels) {
          std::vector<field_values> placed(fields.begin() + static_cast<std::ptrdiff_t>(first),
                                           fields.end());
          const drawn_texts drawn = draw_and_measure(format, shape, placed);
          EXPECT_GT(drawn.boxes.size(), 10U * shape.panels);
          for (const std::string& fault : text_faults(drawn.boxes, drawn.width, drawn.height)) {
            ADD_FAILURE() << fault;
          }
        }
      }
    }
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
        figure_format::pdf, {.panels = 1, .statistics = statistics_display::shown}, {c.values});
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
