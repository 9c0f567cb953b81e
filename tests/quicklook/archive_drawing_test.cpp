// The archive figure's texts as its layout places them: measured with cairo
// as they are drawn, no two of them meet and none leaves the figure, for
// statistics of every magnitude from 1e-6 to 1e12, with dates and without,
// with every series, as anomalies, with failed and not-run directories
// named under the plots.
#include "quicklook/archive_drawing.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/shown_text.hpp"
#include "quicklook/directory_labels.hpp"
#include "quicklook/figure_text.hpp"
#include "text_overlap.hpp"

namespace sohc::quicklook {
namespace {

// `count` monthly directories from January 1990 with long names, their
// means about `magnitude` and cycling with the seasons; every 37th failed,
// every 53rd not run; with dates or without.
archive_series archive_about(double magnitude, std::size_t count, bool dated) {
  archive_series series;
  for (std::size_t i = 0; i < count; ++i) {
    // Twelve directories make a year: i = 14 gives March 1991.
    const archive_date date{static_cast<std::int64_t>(1990 + i / 12), static_cast<int>(i % 12) + 1,
                            16, 0};
    series.directories.push_back("/scratch/project/ocean/runs/experiment-" +
                                 std::to_string(1990 + i / 12) + '-' + std::to_string(i % 12 + 1) +
                                 "/output");
    // Failure is tested first, so a directory that meets both conditions counts as failed, as i =
    // 1960 does. The first failure is at i = 36 and the first directory not run at i = 52, so the
    // cases of 30, 7 and 1 directories have neither.
    const run_outcome outcome = i % 37 == 36   ? run_outcome::failed
                                : i % 53 == 52 ? run_outcome::not_run
                                               : run_outcome::succeeded;
    series.outcomes.push_back(outcome);
    if (outcome == run_outcome::failed) ++series.failures;
    if (outcome == run_outcome::not_run) ++series.not_run;
    // A directory without a date still gets an entry, because the vectors are parallel and index i
    // must mean the same directory in each.
    series.dates.push_back(dated && outcome == run_outcome::succeeded
                               ? std::optional<archive_date>(date)
                               : std::nullopt);
    // The sine repeats every 12 directories, one year of months.
    const double season = std::sin(static_cast<double>(i) * M_PI / 6);
    for (field_series& field : series.fields) {
      // The mean swings between 1.1 and 1.7 times the magnitude and drifts upwards by a thousandth
      // of it per directory. The minimum, 0.9 magnitudes lower, therefore stays above zero.
      const double mean = magnitude * (1.4 + 0.3 * season + 0.001 * static_cast<double>(i));
      field.mean.push_back(mean);
      field.std_dev.push_back(0.2 * magnitude);
      field.min.push_back(mean - 0.9 * magnitude);
      field.max.push_back(mean + 0.8 * magnitude);
    }
  }
  for (field_series& field : series.fields) field.units = {"J m-2"};
  return series;
}

struct drawn_texts {
  std::vector<text_box> boxes;
  double width, height;
};

drawn_texts draw_and_measure(figure_format format, const archive_series& series, std::size_t panels,
                             archive_values values) {
  // The layout is told how many lines the directory names need before anything is drawn, so that
  // it can account for them.
  const archive_layout layout =
      layout_archive(format, 1, {.panels = panels, .name_lines = name_lines_of(series)});
  // The content holds pointers to this axis and to the series, so both must live until
  // draw_archive returns.
  const archive_axis axis = axis_of(series);
  archive_content content{
      .title =
          "An archive of monthly means with a title longer than the page is wide, "
          "as titles of archives can be when they name their experiment",
      .panels = {},
      .series = &series,
      .axis = &axis,
      .labels = labels_of(series.directories).labels,
      .parts = {},
      .values = values,
  };
  for (const series_part part : {series_part::mean, series_part::band, series_part::range}) {
    content.parts.add(part);
  }
  // Panel k shows field k, while the title and the long value label are the same in each panel,
  // whatever the values are.
  for (std::size_t k = 0; k < panels; ++k) {
    content.panels.push_back({.title = "ocean heat content",
                              .value_label = "ohc anomaly (\u00d710\u00b9\u2070 J m\u207b\u00b2)",
                              .values = plotted_values(series, k, values)});
  }
  // A recording surface without extents is unbounded, so text placed outside the page is still
  // drawn and can be measured there.
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr);
  cairo_t* cairo = cairo_create(surface);
  drawn_texts drawn{{}, layout.width, layout.height};
  // This has to come before draw_archive, since the boxes are collected while the texts are drawn.
  record_text_boxes(cairo, drawn.boxes);
  draw_archive(cairo, layout, content);
  // A cairo context keeps its first error, so one check after the drawing covers every call before
  // it.
  EXPECT_EQ(cairo_status(cairo), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return drawn;
}

TEST(ArchiveDrawing, NoTextMeetsAnotherAtAnyMagnitude) {
  struct archive_case {
    std::size_t directories;
    bool dated;
    std::size_t panels;
    archive_values values;
  };
  const archive_case cases[] = {
      {240, true, 4, archive_values::as_they_are}, {240, true, 1, archive_values::anomalies},
      {30, false, 4, archive_values::as_they_are}, {7, true, 2, archive_values::as_they_are},
      {5000, true, 3, archive_values::anomalies},  {1, true, 1, archive_values::as_they_are},
  };
  // 19 magnitudes, six cases and two formats make 228 figures.
  for (int exponent = -6; exponent <= 12; ++exponent) {
    for (const archive_case& c : cases) {
      const archive_series series = archive_about(std::pow(10.0, exponent), c.directories, c.dated);
      for (const figure_format format : {figure_format::png, figure_format::pdf}) {
        SCOPED_TRACE("1e" + std::to_string(exponent) + ", " + std::to_string(c.directories) +
                     (c.dated ? " dated" : " undated") + " directories, " +
                     std::to_string(c.panels) + " panels, " +
                     (format == figure_format::png ? "PNG" : "PDF"));
        const drawn_texts drawn = draw_and_measure(format, series, c.panels, c.values);
        // Without this check a figure that recorded no text would pass, having nothing that could
        // overlap. Four panels must give at least 21 boxes.
        EXPECT_GT(drawn.boxes.size(), 5U * c.panels);
        // Each fault is added as a failure that does not stop the test, so one run lists the
        // faults of all combinations, each with its trace.
        for (const std::string& fault : text_faults(drawn.boxes, drawn.width, drawn.height)) {
          ADD_FAILURE() << fault;
        }
      }
    }
  }
}

}  // namespace
}  // namespace sohc::quicklook
