#include "quicklook/archive_figure.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/csv_records.hpp"
#include "common/diagnostic.hpp"
#include "common/whole_file.hpp"
#include "quicklook/archive_drawing.hpp"
#include "quicklook/archive_layout.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/shown_text.hpp"
#include "run/field_table.hpp"
#include "run/summary_columns.hpp"

namespace sohc::quicklook {
namespace {

constexpr const char* summary_extension = ".csv";
constexpr const char* figure_extension = ".png";

[[noreturn]] void unreadable_summary(const std::string& path, const std::string& what) {
  end_with(exit_status::output_failure, std::string(quicklook_program) +
                                            ": cannot read the summary " + sohc::quoted(path) +
                                            ": " + what);
}

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// How many directories the summary holds, and how many of them failed.
std::string directory_counts(const archive_series& series) {
  return counted(series.directories.size(), "directory", "directories") + ", " +
         (series.failures == 0 ? std::string("none failed")
                               : std::to_string(series.failures) + " failed");
}

// The summary's file name, not its path: the figure is the same wherever
// it is drawn from.
archive_content content_of(const std::string& summary_path, const archive_series& series) {
  archive_content content;
  content.series = &series;
  content.title = "sohc_batch summary " +
                  shown(std::filesystem::path(summary_path).filename().string()) + title_separator +
                  directory_counts(series);
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    content.panel_titles[k] =
        std::string(field_table[k].variable_name) + ": " + directory_counts(series);
  }
  return content;
}

}  // namespace

std::string archive_figure_name(const std::string& summary_path) {
  std::string name = summary_path;
  if (name.ends_with(summary_extension)) {
    name.resize(name.size() - std::string_view(summary_extension).size());
  }
  return name + figure_extension;
}

void draw_archive_figure(const std::string& summary_path, const std::string& figure_path,
                         figure_format format, int scale, const figure_options& /*options*/) {
  const std::optional<whole_file> file = whole_file::read(summary_path, summary_header_row);
  if (!file) unreadable_summary(summary_path, std::strerror(errno));
  archive_series series;
  try {
    series = series_of_summary(file->text());
  } catch (const csv_error& e) {
    unreadable_summary(summary_path, e.what());
  }
  const archive_layout layout = layout_archive(format, scale);
  const archive_content content = content_of(summary_path, series);
  write_figure(figure_path, format, layout.width, layout.height,
               [&](cairo_t* cairo) { draw_archive(cairo, layout, content); });
}

}  // namespace sohc::quicklook
