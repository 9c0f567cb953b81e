// The real sohc_quicklook --summary on summaries written here as sohc_batch
// writes them: the figure decoded back and checked at the places the
// program's own layout names (a step in the mean where it happens, failed
// directories marked where they are, with few and with many directories;
// months at their dates, a missing month a gap; anomalies as computed
// here); runs repeat to the byte; a summary that is not one ends with one
// line naming its line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/grid.hpp"
#include "decoded_png.hpp"
#include "quicklook/archive_axis.hpp"
#include "quicklook/archive_drawing.hpp"
#include "quicklook/archive_layout.hpp"
#include "quicklook/archive_values.hpp"
#include "quicklook/figure_marks.hpp"
#include "quicklook/summary_series.hpp"
#include "scratch_dir.hpp"
#include "summary/summary_columns.hpp"
#include "summary/summary_row.hpp"
#include "tool_run.hpp"

namespace sohc::quicklook {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;

constexpr int default_scale = 2;
const std::string header(summary_header_row);
constexpr const char* field_names[] = {"ohc", "sst", "ssha", "omld"};

testing::tool_result run_quicklook(const fs::path& dir, const std::vector<std::string>& arguments) {
  return testing::run_program(SOHC_QUICKLOOK_BINARY, dir, arguments);
}

std::string number(double value) {
  char text[64];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

struct directory_statistics {
  std::string name;
  bool failed = false;
  double mean = 0, std_dev = 0, min = 0, max = 0;
  std::string date;  // of the record; empty for none
};

// The summary the batch writes for these directories, the same statistics
// for every field. By area, the directories' mean and deviation are the
// weighted ones, and the unweighted columns hold others, far from them.
std::string summary_of(const std::vector<directory_statistics>& directories,
                       mean_weighting weighting = mean_weighting::by_point) {
  std::string text = header;
  for (const directory_statistics& d : directories) {
    for (const char* field : field_names) {
      summary_row row;
      row.set(directory_column, d.name);
      row.set(field_column, field);
      row.set(variable_column, field);
      row.set(file_column, "sohc_all.nc");
      if (d.failed) {
        row.set(status_column, "3");
        row.set(diagnostic_column, "ncopen: filename \"sohc_all.nc\": NetCDF: HDF error");
      } else {
        row.set(status_column, "0");
        // The statistics of a field without a valid point are the marker.
        row.set(valid_points_column, d.mean == -999 ? "0" : "98283");
        row.set(outliers_column, "0");
        if (weighting == mean_weighting::by_area) {
          row.set(weighted_mean_column, number(d.mean));
          row.set(weighted_std_dev_column, number(d.std_dev));
          row.set(std_dev_column, number(d.std_dev / 4));
          row.set(mean_column, number(d.mean - 7));
        } else {
          row.set(std_dev_column, number(d.std_dev));
          row.set(mean_column, number(d.mean));
        }
        row.set(min_column, number(d.min));
        row.set(max_column, number(d.max));
        row.set(format_column, "classic");
        row.set(records_column, "1");
        row.set(grid_column, "241x641");
        row.set(dataset_bytes_column, "2479364");
        row.set(dataset_modified_column, "2026-12-15T10:00:00.000000000Z");
        row.set(region_column, "241x641");
        row.set(units_column, "degC");
        row.set(date_column, d.date);
      }
      text += row.written();
    }
  }
  return text;
}

// `count` monthly directories whose mean steps from 10 to 20 at directory
// `step`, with a deviation of 2, a minimum of 0 and a maximum of 30; those
// of `failed` failed.
std::vector<directory_statistics> stepped(std::size_t count, std::size_t step,
                                          const std::vector<std::size_t>& failed) {
  std::vector<directory_statistics> directories;
  for (std::size_t i = 0; i < count; ++i) {
    directories.push_back(
        {"run/" + std::to_string(1000 + i / 12) + '-' + std::to_string(1 + i % 12),
         std::find(failed.begin(), failed.end(), i) != failed.end(), i < step ? 10.0 : 20.0, 2, 0,
         30, ""});
  }
  return directories;
}

// Every series: the mean, its band and the extremes.
const std::vector<std::string> all_series = {"--series", "mean,band,range"};

struct drawn_archive {
  decoded_png png;
  archive_layout layout;
  archive_series series;
  archive_axis axis;
  series_parts parts;

  // The device point of directory `i` at `value` in the panel of `field`,
  // whose plot spans `values` (by default: as the summary has them).
  point at(std::size_t field, std::size_t i, double value) const {
    return at(field, i, value, plotted_values(series, field, archive_values::as_they_are));
  }
  point at(std::size_t field, std::size_t i, double value, const plotted_field& values) const {
    const box& plot = layout.panels[field].plot;
    return {axis_x(plot, axis.low, axis.high, axis.x[i]),
            value_y(plot, span_of(values, parts).value(), value)};
  }
  // The device x of directory `i`.
  double x(std::size_t i) const {
    return axis_x(layout.panels[0].plot, axis.low, axis.high, axis.x[i]);
  }
};

drawn_archive draw(const fs::path& dir, const std::string& summary,
                   const std::vector<std::string>& options = all_series) {
  testing::write_file(dir / "summary.csv", summary);
  std::vector<std::string> arguments = {"--summary", "summary.csv"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const testing::tool_result result = run_quicklook(dir, arguments);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  archive_series series = series_of_summary(summary);
  const archive_layout layout =
      layout_archive(figure_format::png, default_scale,
                     {.panels = field_count, .name_lines = name_lines_of(series)});
  archive_axis axis = axis_of(series);
  series_parts parts;
  parts.add(series_part::mean);
  if (options == all_series) {
    parts.add(series_part::band);
    parts.add(series_part::range);
  }
  return {decode(dir / "summary.png"), layout, std::move(series), std::move(axis), parts};
}

// In every field's panel: the mean at 10 at directory `before` the step and
// at 20 at directory `after` it, the band about it, and a failure mark
// under each failed directory and under no other.
void expect_step_and_failures(const drawn_archive& figure, std::size_t before, std::size_t after,
                              const std::vector<std::size_t>& failed,
                              const std::vector<std::size_t>& succeeded) {
  ASSERT_TRUE(figure.png.ok());
  for (std::size_t k = 0; k < field_count; ++k) {
    SCOPED_TRACE(field_names[k]);
    const box& plot = figure.layout.panels[k].plot;
    const auto at = [&](std::size_t directory, double value) {
      return figure.png.at(figure.at(k, directory, value));
    };
    EXPECT_EQ(at(before, 10), mean_colour);
    EXPECT_EQ(at(after, 20), mean_colour);
    EXPECT_NE(at(after, 10), mean_colour);
    EXPECT_NE(at(before, 20), mean_colour);
    EXPECT_EQ(at(before, 11.5), band_colour);
    EXPECT_EQ(at(after, 30), extremes_colour);
    const double mark_y = plot.y + plot.height - figure.layout.unit * failure_mark_points / 2;
    for (const std::size_t i : failed) {
      EXPECT_EQ(figure.png.at({figure.x(i), mark_y}), failure_colour) << i;
    }
    for (const std::size_t i : succeeded) {
      EXPECT_NE(figure.png.at({figure.x(i), mark_y}), failure_colour) << i;
    }
  }
}

TEST(ArchiveFigure, DrawsTheStepAndTheFailuresWhereTheyAre) {
  const scratch_dir dir;
  const drawn_archive figure = draw(dir.path(), summary_of(stepped(40, 25, {7, 30})));
  expect_step_and_failures(figure, 24, 25, {7, 30}, {6, 8, 29, 31});
  // A failed directory breaks the mean's line.
  EXPECT_NE(figure.png.at(figure.at(0, 7, 10)), mean_colour);
}

// A batch run with --weights area is drawn by its weighted means and
// deviations, not by the unweighted ones beside them.
TEST(ArchiveFigure, DrawsTheWeightedMeanWhereTheSummaryHasIt) {
  const scratch_dir dir;
  const drawn_archive figure =
      draw(dir.path(), summary_of(stepped(40, 25, {7, 30}), mean_weighting::by_area));
  EXPECT_EQ(figure.series.weighting, mean_weighting::by_area);
  expect_step_and_failures(figure, 24, 25, {7, 30}, {6, 8, 29, 31});
}

// A directory whose field has no valid point, its statistics the missing
// marker as they are defined, is a gap: nothing is drawn at -999, and the
// plot spans the other directories' means.
TEST(ArchiveFigure, DrawsAFieldWithoutValidPointsAsAGap) {
  std::vector<directory_statistics> directories = stepped(40, 25, {});
  directory_statistics& empty = directories[12];
  empty.mean = empty.std_dev = empty.min = empty.max = -999;
  const scratch_dir dir;
  const drawn_archive figure = draw(dir.path(), summary_of(directories), {});
  ASSERT_TRUE(figure.png.ok());
  const box& plot = figure.layout.panels[0].plot;
  const value_span span{9.6, 20.4};  // the means, and 4 % of their span beyond
  const auto at = [&](std::size_t i, double value) {
    return figure.png.at({figure.x(i), value_y(plot, span, value)});
  };
  EXPECT_EQ(at(10, 10), mean_colour);
  EXPECT_EQ(at(30, 20), mean_colour);
  EXPECT_NE(at(12, 10), mean_colour);
}

// With many more directories than pixels the plot is drawn from groups of
// them: the step and the failures still show where they are.
TEST(ArchiveFigure, DrawsManyMoreDirectoriesThanPixels) {
  const scratch_dir dir;
  const drawn_archive figure = draw(dir.path(), summary_of(stepped(40000, 30000, {5000, 35000})));
  // The group a pixel wide that holds the step is drawn from 10 to 20.
  expect_step_and_failures(figure, 29900, 30100, {5000, 35000}, {2500, 20000, 39000});
}

// A directory alone between failed ones (or alone in its summary) is
// drawn as a short stroke and a band, wide enough to see.
TEST(ArchiveFigure, DrawsADirectoryAloneWideEnoughToSee) {
  const scratch_dir dir;
  const drawn_archive figure = draw(dir.path(), summary_of(stepped(3, 3, {0, 2})));
  ASSERT_TRUE(figure.png.ok());
  const double beside = 4 * figure.layout.unit;
  EXPECT_EQ(figure.png.at({figure.at(0, 1, 10).x + beside, figure.at(0, 1, 10).y}), mean_colour);
  EXPECT_EQ(figure.png.at({figure.at(0, 1, 11.5).x + beside, figure.at(0, 1, 11.5).y}),
            band_colour);
}

// Whether any pixel of `area` is `colour`, or (without one) nearly black.
bool shows_in(const decoded_png& png, const box& area, std::optional<rgb> colour = {}) {
  const auto rows = static_cast<int>(area.height);
  const auto columns = static_cast<int>(area.width);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const rgb pixel = png.at({area.x + column + 0.5, area.y + row + 0.5});
      if (colour ? pixel == *colour : pixel.red < 64 && pixel.green < 64 && pixel.blue < 64) {
        return true;
      }
    }
  }
  return false;
}

// Statistics at the ends of the double range, where a span's width, a mean
// plus its deviation or a tick step leaves it, are drawn as any other: the
// values' axis has its ticks and the mean's line crosses the plot.
TEST(ArchiveFigure, DrawsValuesAtTheEndsOfTheDoubleRange) {
  constexpr double largest = std::numeric_limits<double>::max();
  constexpr double tiniest = std::numeric_limits<double>::denorm_min();
  const std::vector<std::vector<directory_statistics>> summaries = {
      {{"a", false, 0, 1e307, -largest, largest, ""},
       {"b", false, 1e308, 1e308, 1e308, largest, ""}},
      {{"a", false, 0, 0, 0, tiniest, ""}, {"b", false, tiniest, 0, 0, tiniest, ""}},
  };
  for (const auto& directories : summaries) {
    SCOPED_TRACE(directories[0].max);
    const scratch_dir dir;
    const drawn_archive figure = draw(dir.path(), summary_of(directories));
    ASSERT_TRUE(figure.png.ok());
    for (std::size_t k = 0; k < field_count; ++k) {
      SCOPED_TRACE(field_names[k]);
      const archive_panel_layout& panel = figure.layout.panels[k];
      const box labels{panel.value_axis.x, panel.value_axis.y,
                       panel.value_axis.width - (tick_length + 1) * figure.layout.unit,
                       panel.value_axis.height};
      EXPECT_TRUE(shows_in(figure.png, labels)) << "no tick label on the values' axis";
      const box column{figure.x(0) - 1, panel.plot.y, 2, panel.plot.height};
      EXPECT_TRUE(shows_in(figure.png, column, mean_colour)) << "no mean in the plot";
    }
  }
}

// "YYYY-MM-01": the first of month `month` counted from January 1990.
std::string first_of_month(std::size_t month) {
  char text[16];
  std::snprintf(text, sizeof text, "%04zu-%02zu-01", 1990 + month / 12, month % 12 + 1);
  return text;
}

// The x of a date on the first of a month, counted from January 1990, on
// an axis of months from `first` to `last` and half a month beyond.
double month_x(const box& plot, std::size_t month, std::size_t first, std::size_t last) {
  const auto low = static_cast<double>(first) - 0.5;
  const auto high = static_cast<double>(last) + 0.5;
  return plot.x + (static_cast<double>(month) - low) / (high - low) * plot.width;
}

// 240 months listed from the last to the first, the mean stepping from 10
// to 20 in month 120; month 100 missing, month 150 failed (without a date),
// month 200 without a date. Each is drawn at its date: the step where it
// happens, the missing month a gap in the line, the failed month marked
// between its neighbours, the month without a date in its place in the
// list, between its neighbours there.
TEST(ArchiveFigure, DrawsEachMonthAtItsDateAndAMissingMonthAsAGap) {
  constexpr std::size_t months = 240;
  std::vector<directory_statistics> directories;
  for (std::size_t month = months; month-- > 0;) {
    if (month == 100) continue;
    directories.push_back({.name = "run/" + first_of_month(month).substr(0, 7) + '/',
                           .failed = month == 150,
                           .mean = month < 120 ? 10.0 : 20.0,
                           .std_dev = 1,
                           .min = 0,
                           .max = 30,
                           .date = month == 150 || month == 200 ? "" : first_of_month(month)});
  }
  const scratch_dir dir;
  const drawn_archive figure = draw(dir.path(), summary_of(directories), {});
  ASSERT_TRUE(figure.png.ok());
  for (std::size_t k = 0; k < field_count; ++k) {
    SCOPED_TRACE(field_names[k]);
    const box& plot = figure.layout.panels[k].plot;
    const value_span span{9.6, 20.4};  // the means, and 4 % of their span beyond
    const auto at = [&](std::size_t month, double value) {
      return figure.png.at({month_x(plot, month, 0, months - 1), value_y(plot, span, value)});
    };
    for (const std::size_t month : {0UL, 99UL, 101UL, 119UL}) EXPECT_EQ(at(month, 10), mean_colour);
    for (const std::size_t month : {120UL, 149UL, 151UL, 200UL, 239UL}) {
      EXPECT_EQ(at(month, 20), mean_colour) << month;
    }
    EXPECT_NE(at(100, 10), mean_colour) << "the missing month is bridged";
    EXPECT_NE(at(150, 20), mean_colour) << "the failed month is bridged";
    const double mark_y = plot.bottom() - figure.layout.unit * failure_mark_points / 2;
    EXPECT_EQ(figure.png.at({month_x(plot, 150, 0, months - 1), mark_y}), failure_colour);
    EXPECT_NE(figure.png.at({month_x(plot, 100, 0, months - 1), mark_y}), failure_colour);
  }
}

// With --anomaly each month's mean less the mean of its calendar month over
// the archive: a trend under a seasonal cycle ten times larger, computed
// here, is what is drawn.
TEST(ArchiveFigure, DrawsAnomaliesFromEachCalendarMonthsMean) {
  constexpr std::size_t months = 60;
  std::vector<directory_statistics> directories;
  std::vector<double> means;
  for (std::size_t month = 0; month < months; ++month) {
    const double season = 3 * std::sin(2 * M_PI * static_cast<double>(month) / 12);
    const double wobble = 0.1 * static_cast<double>((month * 7) % 5);
    means.push_back(20 + season + 0.05 * static_cast<double>(month) + wobble);
    directories.push_back({.name = first_of_month(month),
                           .mean = means.back(),
                           .std_dev = 2,
                           .min = 0,
                           .max = 30,
                           .date = first_of_month(month)});
  }
  std::array<double, 12> of_month{};
  for (std::size_t month = 0; month < months; ++month) of_month[month % 12] += means[month] / 5;
  plotted_field anomalies{.mean = std::vector<double>(months), .std_dev = {}, .min = {}, .max = {}};
  for (std::size_t month = 0; month < months; ++month) {
    anomalies.mean[month] = means[month] - of_month[month % 12];
  }
  const scratch_dir dir;
  const drawn_archive figure = draw(dir.path(), summary_of(directories), {"--anomaly"});
  ASSERT_TRUE(figure.png.ok());
  const std::vector<double> drawn =
      plotted_values(figure.series, 1, archive_values::anomalies).mean;
  for (std::size_t month = 0; month < months; ++month) {
    EXPECT_NEAR(drawn[month], anomalies.mean[month], 1e-12) << month;
  }
  for (const std::size_t month : {0UL, 17UL, 30UL, 59UL}) {
    SCOPED_TRACE(month);
    EXPECT_EQ(figure.png.at(figure.at(1, month, anomalies.mean[month], anomalies)), mean_colour);
    // Not the mean itself, nor its distance from the archive's mean.
    EXPECT_NE(figure.png.at(figure.at(1, month, anomalies.mean[month] + 1, anomalies)),
              mean_colour);
  }
}

// --anomaly needs the months of the records: a summary without dates is
// refused with a line saying so, and no figure.
TEST(ArchiveFigure, RefusesAnomaliesWithoutDates) {
  const scratch_dir dir;
  testing::write_file(dir / "summary.csv", summary_of(stepped(30, 10, {3})));
  const testing::tool_result result =
      run_quicklook(dir.path(), {"--summary", "summary.csv", "--anomaly"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_error,
            "sohc_quicklook: --anomaly needs the dates of the records, and the summary "
            "\"summary.csv\" has none\n");
  EXPECT_FALSE(fs::exists(dir / "summary.png"));
}

TEST(ArchiveFigure, DrawsTheSameFileTwiceInEachFormat) {
  const scratch_dir dir;
  testing::write_file(dir / "summary.csv", summary_of(stepped(30, 10, {3})));
  for (const std::string name : {"archive.png", "archive.pdf", "archive.svg"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run_quicklook(dir.path(), {"--summary", "summary.csv", "-o", name}).exit_status, 0);
    const std::string figure = read_file(dir / name);
    ASSERT_EQ(run_quicklook(dir.path(), {"--summary", "summary.csv", "-o", name}).exit_status, 0);
    EXPECT_EQ(read_file(dir / name), figure);
  }
  EXPECT_TRUE(read_file(dir / "archive.pdf").find("/MediaBox [ 0 0 510.236") != std::string::npos);
  // A summary of no directory is drawn too.
  testing::write_file(dir / "empty.csv", header);
  const testing::tool_result empty = run_quicklook(dir.path(), {"--summary", "empty.csv"});
  EXPECT_EQ(empty.exit_status, 0) << empty.standard_error;
  EXPECT_TRUE(decode(dir / "empty.png").ok());
}

// A figure that cannot be written whole (here: past a file-size limit)
// ends with its line and status 2, and leaves no part of itself under its
// name, whatever the name held before.
TEST(ArchiveFigure, LeavesNoPartOfAFigureThatCannotBeWritten) {
  const scratch_dir dir;
  testing::write_file(dir / "summary.csv", summary_of(stepped(30, 10, {3})));
  testing::write_file(dir / "summary.png", "an earlier figure");
  const testing::tool_result result =
      testing::run_program(SOHC_QUICKLOOK_BINARY, dir.path(), {"--summary", "summary.csv"}, [] {
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      });
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_error,
            "sohc_quicklook: cannot write \"summary.png\": File too large\n");
  EXPECT_FALSE(fs::exists(dir / "summary.png"));
}

TEST(ArchiveFigure, NamesTheLineOfASummaryThatIsNotOne) {
  // A directory's row of each field, with one cell as `changed` gives it.
  const auto row_with = [](const char* field, summary_column changed = field_column,
                           const std::string& cell = {}) {
    summary_row row;
    for (const auto& [column, text] : {std::pair{directory_column, "2001-01"},
                                       {status_column, "0"},
                                       {valid_points_column, "98283"},
                                       {outliers_column, "0"},
                                       {std_dev_column, "2"},
                                       {mean_column, "10"},
                                       {min_column, "0"},
                                       {max_column, "30"},
                                       {format_column, "classic"},
                                       {records_column, "1"},
                                       {grid_column, "241x641"},
                                       {dataset_bytes_column, "2479364"},
                                       {dataset_modified_column, "t"},
                                       {variable_column, "v"},
                                       {file_column, "sohc_all.nc"},
                                       {region_column, "241x641"}}) {
      row.set(column, text);
    }
    row.set(field_column, field);
    if (changed != field_column) row.set(changed, cell);
    return row.written();
  };
  const std::string row = row_with("ohc");
  const auto with_field = [&](const char* field) { return row_with(field); };
  const std::string whole = row + with_field("sst") + with_field("ssha") + with_field("omld");
  const std::string no_mean = row_with("ohc", mean_column, "x");
  const std::string no_date = row_with("ohc", date_column, "2001-13-01");
  const std::string weighted = row_with("ohc", weighted_mean_column, "12");
  const std::string fields_expected =
      "expected " + std::to_string(summary_column_count) + " fields, not 4";
  struct bad_summary {
    std::string name, text, fault;
  };
  const bad_summary cases[] = {
      {"another header", "directory,status\n" + whole,
       "line 1: not the header of a sohc_batch summary"},
      {"empty", "", "line 1: not the header of a sohc_batch summary"},
      {"a short row", header + whole + "2001-02,0,,ohc\n", "line 6: " + fields_expected},
      {"a mean that is no number", header + whole + no_mean, "line 6: mean is not a number"},
      {"a date that is none", header + whole + no_date, "line 6: date is not a date (YYYY-MM-DD)"},
      {"weighted means on some rows only", header + whole + weighted,
       "line 6: weighted_mean is given here and not on the rows before: a figure draws one kind of "
       "mean"},
      {"fields out of order", header + row + with_field("ssha"), "line 3: expected the row of sst"},
      {"a directory cut short", header + whole + row + with_field("sst"),
       "line 6: the directory's rows end after sst"},
      {"an unclosed quote", header + "\"2001-01,0\n",
       "line 2: a quoted field has no closing quote"},
      {"no line end", header + whole.substr(0, whole.size() - 1),
       "line 5: the last record has no line end"},
  };
  for (const bad_summary& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    testing::write_file(dir / "summary.csv", c.text);
    const testing::tool_result result = run_quicklook(dir.path(), {"--summary", "summary.csv"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error,
              "sohc_quicklook: cannot read the summary \"summary.csv\": " + c.fault + "\n");
    EXPECT_FALSE(fs::exists(dir / "summary.png"));
  }
  const scratch_dir dir;
  const testing::tool_result missing = run_quicklook(dir.path(), {"--summary", "gone.csv"});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.standard_error,
            "sohc_quicklook: cannot read the summary \"gone.csv\": No such file or directory\n");
}

// What is not a summary costs little memory to refuse, under a limit far
// below what reading on would take: a device that never ends is read only
// until it shows it holds no summary, and a row of 64 MB of commas is
// refused at its sixteenth field rather than split into millions.
TEST(ArchiveFigure, RefusesWhatIsNotASummaryInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  const scratch_dir dir;
  testing::write_file(dir / "commas.csv", header + std::string(std::size_t{64} << 20, ',') + '\n');
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "line 1: not the header of a sohc_batch summary"},
      {"commas.csv", "line 2: more than " + std::to_string(summary_column_count) + " fields"},
  };
  for (const auto& [summary, fault] : cases) {
    const testing::tool_result result =
        testing::run_program(SOHC_QUICKLOOK_BINARY, dir.path(), {"--summary", summary}, [] {
          const rlimit limit{std::size_t{1} << 30, std::size_t{1} << 30};
          if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        });
    EXPECT_EQ(result.exit_status, 2);
    std::string line = "sohc_quicklook: cannot read the summary \"" + summary + "\": ";
    line += fault;
    EXPECT_EQ(result.standard_error, line + '\n');
  }
}

}  // namespace
}  // namespace sohc::quicklook
