// The real sohc_quicklook --summary on summaries written here as sohc_batch
// writes them: the figure decoded back and checked at the places the
// program's own layout names (a step in the mean where it happens, failed
// directories marked where they are, with few and with many directories);
// runs repeat to the byte; a summary that is not one ends with one line
// naming its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "common/grid.hpp"
#include "decoded_png.hpp"
#include "quicklook/archive_drawing.hpp"
#include "quicklook/archive_layout.hpp"
#include "quicklook/summary_series.hpp"
#include "scratch_dir.hpp"
#include "tool_run.hpp"

namespace sohc::quicklook {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;

constexpr int default_scale = 2;
const std::string header =
    "directory,status,diagnostic,field,valid_points,outliers,std_dev,mean,min,max,"
    "format,records,grid,dataset_bytes,dataset_modified\n";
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
};

// The summary the batch writes for these directories, the same statistics
// for every field.
std::string summary_of(const std::vector<directory_statistics>& directories) {
  std::string text = header;
  for (const directory_statistics& d : directories) {
    for (const char* field : field_names) {
      if (d.failed) {
        text += d.name + ",3,\"ncopen: filename \"\"sohc_all.nc\"\": NetCDF: HDF error\"," + field +
                ",,,,,,,,,,,\n";
      } else {
        text += d.name + ",0,," + field + ",98283,0," + number(d.std_dev) + ',' + number(d.mean) +
                ',' + number(d.min) + ',' + number(d.max) +
                ",classic,1,241x641,2479364,2026-12-15T10:00:00.000000000Z\n";
      }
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
         30});
  }
  return directories;
}

struct drawn_archive {
  decoded_png png;
  archive_layout layout;
  archive_series series;
};

drawn_archive draw(const fs::path& dir, const std::string& summary) {
  testing::write_file(dir / "summary.csv", summary);
  const testing::tool_result result = run_quicklook(dir, {"--summary", "summary.csv"});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  return {decode(dir / "summary.png"), layout_archive(figure_format::png, default_scale),
          series_of_summary(summary)};
}

// In every field's panel: the mean at 10 at directory `before` the step and
// at 20 at directory `after` it, the band about it, and a failure mark
// under each failed directory and under no other.
void expect_step_and_failures(const drawn_archive& figure, std::size_t before, std::size_t after,
                              const std::vector<std::size_t>& failed,
                              const std::vector<std::size_t>& succeeded) {
  ASSERT_TRUE(figure.png.ok());
  const std::size_t count = figure.series.directories.size();
  for (std::size_t k = 0; k < field_count; ++k) {
    SCOPED_TRACE(field_names[k]);
    const box& plot = figure.layout.panels[k].plot;
    const value_span span = span_of(figure.series, k).value();
    const auto at = [&](std::size_t directory, double value) {
      return figure.png.at({directory_x(plot, directory, count), value_y(plot, span, value)});
    };
    EXPECT_EQ(at(before, 10), mean_colour);
    EXPECT_EQ(at(after, 20), mean_colour);
    EXPECT_NE(at(after, 10), mean_colour);
    EXPECT_NE(at(before, 20), mean_colour);
    EXPECT_EQ(at(before, 11.5), band_colour);
    EXPECT_EQ(at(after, 30), extremes_colour);
    const double mark_y = plot.y + plot.height - figure.layout.unit * failure_mark_points / 2;
    for (const std::size_t i : failed) {
      EXPECT_EQ(figure.png.at({directory_x(plot, i, count), mark_y}), failure_colour) << i;
    }
    for (const std::size_t i : succeeded) {
      EXPECT_NE(figure.png.at({directory_x(plot, i, count), mark_y}), failure_colour) << i;
    }
  }
}

TEST(ArchiveFigure, DrawsTheStepAndTheFailuresWhereTheyAre) {
  const scratch_dir dir;
  const drawn_archive figure = draw(dir.path(), summary_of(stepped(40, 25, {7, 30})));
  expect_step_and_failures(figure, 24, 25, {7, 30}, {6, 8, 29, 31});
  // A failed directory breaks the mean's line.
  const box& plot = figure.layout.panels[0].plot;
  const value_span span = span_of(figure.series, 0).value();
  EXPECT_NE(figure.png.at({directory_x(plot, 7, 40), value_y(plot, span, 10)}), mean_colour);
}

// With many more directories than pixels the plot is drawn from groups of
// them: the step and the failures still show where they are.
TEST(ArchiveFigure, DrawsManyMoreDirectoriesThanPixels) {
  const scratch_dir dir;
  const drawn_archive figure = draw(dir.path(), summary_of(stepped(40000, 30000, {5000, 35000})));
  // The group a pixel wide that holds the step is drawn from 10 to 20.
  expect_step_and_failures(figure, 29900, 30100, {5000, 35000}, {2500, 20000, 39000});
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

TEST(ArchiveFigure, NamesTheLineOfASummaryThatIsNotOne) {
  const std::string row = "2001-01,0,,ohc,98283,0,2,10,0,30,classic,1,241x641,2479364,t\n";
  const auto with_field = [&](const char* field) {
    std::string text = row;
    text.replace(text.find("ohc"), 3, field);
    return text;
  };
  const std::string whole = row + with_field("sst") + with_field("ssha") + with_field("omld");
  std::string no_mean = row;
  no_mean.replace(no_mean.find(",2,10,"), 6, ",2,x,");
  struct bad_summary {
    std::string name, text, fault;
  };
  const bad_summary cases[] = {
      {"another header", "directory,status\n" + whole,
       "line 1: not the header of a sohc_batch summary"},
      {"empty", "", "line 1: not the header of a sohc_batch summary"},
      {"a short row", header + whole + "2001-02,0,,ohc\n", "line 6: expected 15 fields, not 4"},
      {"a mean that is no number", header + whole + no_mean, "line 6: mean is not a number"},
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

}  // namespace
}  // namespace sohc::quicklook
