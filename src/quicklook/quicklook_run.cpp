#include "quicklook/quicklook_run.hpp"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "quicklook/cf_time.hpp"
#include "quicklook/figure_drawing.hpp"
#include "quicklook/figure_layout.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/shown_text.hpp"
#include "run/field_table.hpp"
#include "run/run_sequence.hpp"

namespace sohc::quicklook {
namespace {

// Anomalies are drawn on a map centred on zero.
colour_map_kind kind_of(std::size_t field) {
  return field == 2 ? colour_map_kind::diverging : colour_map_kind::sequential;
}

// A text from the reader, which is untrusted: read only up to its end.
template <std::size_t capacity>
std::string label(const char (&text)[capacity]) {
  std::size_t length = 0;
  while (length < capacity && text[length] != '\0') ++length;
  return {text, length};
}

std::string directory_name() {
  std::array<char, PATH_MAX> here{};
  if (::getcwd(here.data(), here.size()) == nullptr) return {};
  return std::filesystem::path(here.data()).filename().string();
}

// The record's time: its date where the units and calendar are understood,
// else the stored value and its units.
std::string record_date(const record_time& time) {
  if (time.found == 0) return {};
  const std::string units = label(time.units);
  if (const auto date = cf_date(time.value, units, label(time.calendar))) return *date;
  char value[32];
  std::snprintf(value, sizeof value, "%.10g", time.value);
  return units.empty() ? std::string(value) : std::string(value) + ' ' + shown(units);
}

// The dataset's title, the directory's name and the record's date, each
// where there is one.
std::string figure_title(const reader_memory& memory) {
  std::string title;
  for (const std::string& part : {shown(label(memory.dataset_title)), shown(directory_name()),
                                  record_date(memory.labels[0].time)}) {
    if (part.empty()) continue;
    if (!title.empty()) title += title_separator;
    title += part;
  }
  return title;
}

}  // namespace

void run_quicklook(const std::string& figure_path, figure_format format, int scale) {
  field_reader reader({.program = quicklook_program});
  reader.start_run(run_reader_request({reader_extra::labels}));
  reader.await_open();
  for (std::size_t k = 0; k < field_table.size(); ++k) reader.await_next_field();
  reader.finish();
  draw_quicklook(reader, figure_path, format, scale);
}

void draw_quicklook(field_reader& reader, const std::string& figure_path, figure_format format,
                    int scale) {
  // Labels are read after the fields: a reader that died there has
  // lost the dataset's labels, not its fields.
  if (!reader.labels_read()) reader.report_reader_death(dataset_step::lookup);
  const reader_memory& memory = reader.memory();
  figure_content content;
  content.title = figure_title(memory);
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    const field_labels& labels = memory.labels[k];
    panel_content& panel = content.panels[k];
    const std::string units = label(labels.units);
    panel.title = title_of(field_table[k].variable_name, label(labels.long_name), units);
    panel.units = units.empty() ? std::string() : shown(units);
    // The maps are drawn on sohc_stats's window.
    panel.grid = reinterpret_cast<const field_grid*>(reader.values(k).data());
    panel.kind = kind_of(k);
    panel.stats = memory.statistics[k];
    panel.axes = axes_of(labels, reader.column_coordinates(k), reader.row_coordinates(k));
  }
  const figure_layout layout = layout_figure(format, scale);
  write_figure(figure_path, format, layout.width, layout.height,
               [&](cairo_t* cairo) { draw_figure(cairo, layout, scale, content); });
}

}  // namespace sohc::quicklook
