/*
 * Turns a batch's summary file into the archive's figure, and names that figure after the summary.
 * The text of the summary is parsed into a series, an axis is derived from the series, and the
 * helpers turn both into the titles, labels and plotted values of the content that is drawn. The
 * layout is computed apart from the content, and the two meet only in the callback that
 * write_figure is given. Each check that can end the process here comes before that call, so a
 * refused summary or option never gets as far as writing a figure.
 */
#include "quicklook/archive_figure.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/csv_records.hpp"
#include "common/diagnostic.hpp"
#include "common/shown_text.hpp"
#include "common/whole_file.hpp"
#include "fields/field_table.hpp"
#include "quicklook/archive_axis.hpp"
#include "quicklook/archive_drawing.hpp"
#include "quicklook/archive_layout.hpp"
#include "quicklook/directory_labels.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/unit_text.hpp"
#include "summary/summary_columns.hpp"

namespace sohc::quicklook {
namespace {

constexpr const char* summary_extension = ".csv";
constexpr const char* figure_extension = ".png";

// Does not return, which is what lets the caller use the file right after testing it.
[[noreturn]] void unreadable_summary(const std::string& path, const std::string& what) {
  end_with(exit_status::output_failure, std::string(quicklook_program) +
                                            ": cannot read the summary " + sohc::quoted(path) +
                                            ": " + what);
}

// Zero takes the plural: "0 records", "1 record", "2 records".
std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// How many directories the summary holds, and how many of them failed or
// did not run.
std::string directory_counts(const archive_series& series) {
  // A series of records counts its records, and its entries where there
  // are more than the one the title names.
  const bool of_records = series.records > 0;
  // With 2 entries, 24 records, 1 failure and 3 not run this gives "2 directories, 24 records, 1
  // failed, 3 not run"; with a single entry the first part is left out.
  std::string counts;
  if (of_records && series.entries > 1) {
    counts = counted(series.entries, "directory", "directories") + ", ";
  }
  counts += of_records ? counted(series.records, "record", "records")
                       : counted(series.directories.size(), "directory", "directories");
  counts += ", " + (series.failures == 0 ? std::string("none failed")
                                         : std::to_string(series.failures) + " failed");
  if (series.not_run > 0) counts += ", " + std::to_string(series.not_run) + " not run";
  return counts;
}

// "1990-01-16 to 2009-12-16": the first and last dates along the axis.
std::string date_span(const archive_series& series, const archive_axis& axis) {
  // Entries without a date are passed over, so the span runs between the first and last dated ones
  // in axis order, not in the order of the summary's rows.
  std::vector<archive_date> dates;
  for (const std::size_t i : axis.order) {
    if (series.dates[i]) dates.push_back(*series.dates[i]);
  }
  if (dates.empty()) return {};
  // Pads the day to two digits: day 5 ends in "-05", day 16 in "-16".
  const auto day = [](const archive_date& date) {
    return month_text({date.year, date.month}) + (date.day < 10 ? "-0" : "-") +
           std::to_string(date.day);
  };
  const std::string first = day(dates.front());
  const std::string last = day(dates.back());
  return first == last ? first : first + " to " + last;
}

// What the archive is (the start its directories share, or else the
// summary's file name), when, how many directories, and whether anomalies
// are drawn.
std::string made_title(const std::string& summary_path, const archive_series& series,
                       const archive_axis& axis, const directory_labels& labels,
                       archive_values values) {
  // A series of one entry is named by it.
  const bool one_entry = series.records > 0 && series.entries == 1;
  std::string title = one_entry ? series.directories.front()
                      : labels.common_start.empty()
                          ? std::filesystem::path(summary_path).filename().string()
                          : labels.common_start;
  // Made fit to show before the other parts are joined on, so that only the name taken from the
  // summary or its path goes through the conversion.
  title = shown_in_figure(title);
  // Parts may be empty (no dates, or plain values); those are skipped together with their
  // separator, so none is left dangling.
  for (const std::string& part : {date_span(series, axis), directory_counts(series),
                                  std::string(values == archive_values::anomalies
                                                  ? "anomalies from each calendar month's mean"
                                                  : "")}) {
    if (!part.empty()) title += title_separator + part;
  }
  return title;
}

// A panel's title: the field, and how its means are weighted where they
// are (the values' axis has no room to spare for it beside the units).
std::string panel_title(std::size_t field, const archive_series& series) {
  std::string title(field_table[field].variable_name);
  if (series.weighting == mean_weighting::by_area)
    title += std::string(title_separator) + "weighted by cell area";
  return title;
}

// "sst anomaly (°C)": the field's name and its units as the summary's rows
// name them.
std::string value_label(std::size_t field, const field_series& series, archive_values values) {
  std::string label = field_table[field].variable_name;
  if (values == archive_values::anomalies) label += " anomaly";
  // No units recorded leaves the bare name. Several different ones cannot label a single axis, so
  // the label says that they differ instead of picking one.
  if (series.units.size() == 1) {
    label += " (" + typeset_units(shown_in_figure(series.units.front())) + ")";
  } else if (series.units.size() > 1) {
    label += " (units differ)";
  }
  return label;
}

// Keeps the order and number of the labels, so an index into the one list holds for the other.
std::vector<std::string> shown_labels(const directory_labels& labels) {
  std::vector<std::string> shown_text;
  shown_text.reserve(labels.labels.size());
  for (const std::string& label : labels.labels) shown_text.push_back(shown_in_figure(label));
  return shown_text;
}

}  // namespace

std::string archive_figure_name(const std::string& summary_path) {
  std::string name = summary_path;
  // The match is exact and case-sensitive: "runs.csv" becomes "runs.png", while "runs.txt" becomes
  // "runs.txt.png" and "RUNS.CSV" becomes "RUNS.CSV.png".
  if (name.ends_with(summary_extension)) {
    name.resize(name.size() - std::string_view(summary_extension).size());
  }
  return name + figure_extension;
}

void draw_archive_figure(const archive_files& files, figure_format format, int scale,
                         const figure_options& options) {
  const std::string& summary_path = files.summary;
  const std::string& figure_path = files.figure;
  // Every version's summary begins so.
  const std::optional<whole_file> file = whole_file::read(summary_path, summary_header_start);
  // errno is read directly after the failed read, before any other call can overwrite it.
  if (!file) unreadable_summary(summary_path, std::strerror(errno));
  archive_series series;
  try {
    series = series_of_summary(file->text());
  } catch (const csv_error& e) {
    unreadable_summary(summary_path, e.what());
  }
  const archive_axis axis = axis_of(series);
  // Anomalies are taken from each calendar month's mean, so an axis of anything but dates has no
  // months to group by.
  if (options.values == archive_values::anomalies && axis.kind != axis_kind::dates) {
    end_with(exit_status::usage_error, std::string(quicklook_program) +
                                           ": --anomaly needs the dates of the records, and the "
                                           "summary " +
                                           sohc::quoted(summary_path) + " has none");
  }
  const directory_labels labels = labels_of(series.directories);
  // The content points to the series and the axis instead of copying them, so both locals must
  // stay alive and in place until the figure is written.
  archive_content content{
      .title = options.title ? *options.title
                             : made_title(summary_path, series, axis, labels, options.values),
      .panels = {},
      .series = &series,
      .axis = &axis,
      .labels = shown_labels(labels),
      .parts = options.series,
      .values = options.values,
  };
  // The fields asked for that the summary has rows of.
  std::vector<std::size_t> drawn;
  // Panels follow the order of the fields in the options, not that of the summary.
  for (const std::size_t k : options.fields) {
    if (series.uses[k] == field_use::read) drawn.push_back(k);
  }
  // The layout takes at least one panel, so an empty choice has to end here.
  if (drawn.empty()) {
    end_with(exit_status::usage_error, std::string(quicklook_program) + ": --fields: the summary " +
                                           sohc::quoted(summary_path) +
                                           " has no rows of the fields it names");
  }
  // The same index k picks the field in the field table, in the series' uses and in its fields, so
  // these must keep one common order.
  for (const std::size_t k : drawn) {
    content.panels.push_back({.title = panel_title(k, series),
                              .value_label = value_label(k, series.fields[k], options.values),
                              .values = plotted_values(series, k, options.values)});
  }
  // The panel count comes from the same list that filled the content's panels; the two must agree,
  // since drawing pairs them by position.
  const archive_layout layout =
      layout_archive(format, scale, {.panels = drawn.size(), .name_lines = name_lines_of(series)});
  // The callback holds the layout and content by reference, so it must run before this function
  // returns.
  write_figure(figure_path, format, layout.width, layout.height,
               [&](cairo_t* cairo) { draw_archive(cairo, layout, content); });
}

}  // namespace sohc::quicklook
