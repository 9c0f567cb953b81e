// sohc_quicklook: the four fields of "sohc_all.nc" drawn as maps in one
// figure, with a colour bar and the statistics line of each; or, with
// --summary, the statistics of a whole archive from a batch's summary.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "command_line/program_help.hpp"
#include "command_line/reading_options.hpp"
#include "common/diagnostic.hpp"
#include "common/process_edges.hpp"
#include "common/shown_text.hpp"
#include "fields/field_table.hpp"
#include "fields/reading_choice.hpp"
#include "quicklook/archive_figure.hpp"
#include "quicklook/figure_options.hpp"
#include "quicklook/quicklook_run.hpp"

namespace {

using sohc::exit_status;
using sohc::quicklook::quicklook_program;

constexpr int largest_scale = 16;

// The forms of the command line, as --help shows them (and the man page's
// SYNOPSIS and the README repeat them).
constexpr std::array<std::string_view, 3> synopsis = {
    "sohc_quicklook [-o FILE] [--scale N] [--title TEXT] [--fields LIST] "
    "[--range FIELD=MIN:MAX]... [--no-statistics] [--dataset NAME] "
    "[--variable ROLE=[FILE:]NAME]... [--record N] [--level K] [--region BOX | --whole-grid] "
    "[--cf | --as-stored] [--mask [FILE:]VAR]",
    "sohc_quicklook --summary SUMMARY [-o FILE] [--scale N] [--title TEXT] [--fields LIST] "
    "[--series LIST] [--anomaly]",
    "sohc_quicklook --help | --version",
};

// The groups of the options in --help: those of either figure, those of
// the maps of a dataset (with the reading options), those of an archive's.
constexpr std::string_view figure_group = "Either figure";
constexpr std::string_view maps_group = "The maps of a dataset";
constexpr std::string_view archive_group = "The archive of a batch's summary";
constexpr std::array map_groups = {figure_group, maps_group, sohc::reading_group};
constexpr std::array archive_groups = {figure_group, archive_group};

[[noreturn]] void usage_error(const std::string& what) {
  sohc::end_with(exit_status::usage_error, sohc::usage_line(quicklook_program, what));
}

// The command line as given, each option by its name.
struct command_line {
  // Kept as the figure's name when --output is absent, except with --summary, where run() derives
  // another from the summary's path.
  std::string figure_path = sohc::quicklook::default_figure_name;
  int scale = sohc::quicklook::default_scale;
  std::string summary_path;
  std::string title;
  std::string fields;
  // One text for each --range given, in the order of the command line; options_of() splits them by
  // field.
  std::vector<std::string> ranges;
  bool no_statistics = false;
  std::string series;
  bool anomaly = false;
  sohc::reading_texts reading;
};

// The value an option's text reads as, or the end of the run with the
// line saying what is wrong with it.
template <class T>
T read_or_end(const char* option, const std::string& text,
              const sohc::quicklook::option_reading<T>& reading) {
  // The reading holds either a line of fault or the value, so once this test has passed, std::get
  // cannot throw.
  if (const auto* fault = std::get_if<std::string>(&reading)) {
    usage_error(std::string(option) + ' ' + text + ": " + *fault);
  }
  return std::get<T>(reading);
}

// The two figures the program draws: a dataset's maps, or an archive's
// statistics from a batch's summary.
enum class figure_kind { dataset_maps, archive_series };

// Options of the one figure given for the other.
void refuse_options_of_the_other_figure(const CLI::App& app, figure_kind kind) {
  const bool archive = kind == figure_kind::archive_series;
  const auto others =
      archive ? sohc::given_outside(app, archive_groups) : sohc::given_outside(app, map_groups);
  if (others.empty()) return;
  usage_error(sohc::option_name(*others.front()) +
              (archive ? " is for the maps of a dataset, not with --summary"
                       : " is for the archive's figure, with --summary"));
}

sohc::quicklook::figure_options options_of(const CLI::App& app, const command_line& line) {
  using namespace sohc::quicklook;
  figure_options options = default_figure_options();
  if (app.count("--title") > 0) options.title = sohc::shown_in_figure(line.title);
  if (app.count("--fields") > 0) {
    options.fields = read_or_end("--fields", line.fields, sohc::read_field_list(line.fields));
  }
  for (const std::string& text : line.ranges) {
    const field_range given = read_or_end("--range", text, read_range(text));
    if (options.ranges[given.field]) {
      usage_error("--range " + text + ": the range of this field is given twice");
    }
    options.ranges[given.field] = given.range;
  }
  if (line.no_statistics) options.statistics = statistics_display::left_out;
  if (app.count("--series") > 0) {
    options.series = read_or_end("--series", line.series, read_series(line.series));
  }
  if (line.anomaly) options.values = archive_values::anomalies;
  return options;
}

// What the reading options choose, or the end of the run with the line
// saying which is wrong and how.
sohc::reading_choice reading_of(const sohc::reading_texts& texts) {
  // Not const, so that the choice can be moved out of it below.
  auto reading = sohc::reading_from(texts);
  if (const auto* fault = std::get_if<std::string>(&reading)) usage_error(*fault);
  return std::get<sohc::reading_choice>(std::move(reading));
}

// A variable named for a field the figure does not draw would be read for
// nothing, or stand for a role the user meant to draw.
void refuse_variables_not_drawn(const sohc::reading_choice& reading,
                                const std::vector<std::size_t>& drawn) {
  const sohc::reading_choice plain = sohc::default_reading();
  for (std::size_t k = 0; k < sohc::field_count; ++k) {
    const bool named =
        reading.fields[k].variable != plain.fields[k].variable || !reading.fields[k].file.empty();
    if (named && std::find(drawn.begin(), drawn.end(), k) == drawn.end()) {
      usage_error("--variable " + std::string(sohc::field_table[k].variable_name) +
                  "=...: the role is not one --fields draws");
    }
  }
}

void add_options(CLI::App& app, command_line& line) {
  const std::string figure(figure_group);
  const std::string maps(maps_group);
  const std::string archive(archive_group);
  app.add_option("-o,--output", line.figure_path,
                 "the figure's file; .png, .pdf or .svg (with --summary: the "
                 "summary's name with .png for .csv)")
      ->capture_default_str()
      ->type_name("FILE")
      ->group(figure);
  app.add_option(
         "--scale", line.scale,
         "pixels per grid point along each axis, from 1 to " + std::to_string(largest_scale))
      ->check(CLI::Range(1, largest_scale).description(""))
      ->capture_default_str()
      ->type_name("N")
      ->group(figure);
  app.add_option("--title", line.title, "the figure's title, instead of the one it makes")
      ->type_name("TEXT")
      ->group(figure);
  app.add_option("--fields", line.fields,
                 "the fields drawn, in this order: a comma-separated LIST of " +
                     sohc::field_names_listed(sohc::list_ending::comma))
      ->type_name("LIST")
      ->group(figure);
  app.add_option("--range", line.ranges,
                 "the colours of FIELD's map run from MIN to MAX (repeatable)")
      ->allow_extra_args(false)
      ->type_name("FIELD=MIN:MAX")
      ->group(maps);
  app.add_flag("--no-statistics", line.no_statistics, "no lines of statistics under the maps")
      ->group(maps);
  sohc::add_reading_options(app, line.reading);
  sohc::add_mask_option(app, line.reading);
  app.add_option("--summary", line.summary_path,
                 "draw the summary that sohc_batch --summary wrote, instead of a dataset")
      ->type_name("SUMMARY")
      ->group(archive);
  app.add_option("--series", line.series,
                 "the series drawn, a comma-separated LIST of mean, band "
                 "(mean +- 1 standard deviation) and range (minimum and maximum); default mean")
      ->type_name("LIST")
      ->group(archive);
  app.add_flag("--anomaly", line.anomaly,
               "each value minus the archive's mean of its calendar month")
      ->group(archive);
  app.set_version_flag("--version", "sohc_quicklook " SOHC_VERSION);
}

int run(int argc, char** argv) {
  sohc::secure_process_edges();
  CLI::App app("Draws the four fields of " + std::string(sohc::dataset_file_name) + " (" +
                   sohc::field_names_listed(sohc::list_ending::comma) +
                   ") in the working\n"
                   "directory, or those the reading options name, as maps in one figure, each "
                   "with\na colour bar and its statistics; with --summary, each field's "
                   "statistics over\nthe directories of a batch's summary.",
               quicklook_program);
  sohc::show_synopsis(app, synopsis);
  command_line line;
  add_options(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    usage_error(e.what());
  }
  const figure_kind kind =
      line.summary_path.empty() ? figure_kind::dataset_maps : figure_kind::archive_series;
  const bool archive = kind == figure_kind::archive_series;
  refuse_options_of_the_other_figure(app, kind);
  const sohc::quicklook::figure_options options = options_of(app, line);
  const sohc::reading_choice reading = reading_of(line.reading);
  if (!archive) refuse_variables_not_drawn(reading, options.fields);
  std::string figure_path = line.figure_path;
  if (archive && app.count("--output") == 0) {
    figure_path = sohc::quicklook::archive_figure_name(line.summary_path);
  }
  const auto format = sohc::quicklook::format_of(figure_path);
  if (!format) usage_error(figure_path + ": the name must end in .png, .pdf or .svg");
  if (archive) {
    sohc::quicklook::draw_archive_figure({.summary = line.summary_path, .figure = figure_path},
                                         *format, line.scale, options);
  } else {
    // Only the fields drawn are read.
    sohc::quicklook::run_quicklook(sohc::reading_only(reading, options.fields), figure_path,
                                   *format, line.scale, options);
  }
  return sohc::code_of(exit_status::success);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Parse errors are already handled inside run(); what arrives here ends with the output
    // failure status, not the usage one.
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Only the command line's library and memory exhaustion throw.
    sohc::end_with(exit_status::output_failure, std::string(quicklook_program) + ": " + e.what());
  }
}
