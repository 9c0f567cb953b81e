#include "quicklook/quicklook_run.hpp"

#include <array>

#include "app/field_table.hpp"
#include "io/sandboxed_reader.hpp"
#include "quicklook/figure_drawing.hpp"
#include "quicklook/figure_layout.hpp"
#include "stats/sub_stat.hpp"

namespace sohc::quicklook {
namespace {

// What the reader fills: the fields and their labels.
struct shared_fields {
  field_buffers grids;
  std::array<field_labels, field_table.size()> labels;
};

// Anomalies are drawn on a map centred on zero.
colour_map_kind kind_of(const field_row& row) {
  return &row == &field_table[2] ? colour_map_kind::diverging : colour_map_kind::sequential;
}

// A label from the reader, which is untrusted: read only up to its end.
std::string label(const char (&text)[field_labels::capacity]) {
  std::size_t length = 0;
  while (length < field_labels::capacity && text[length] != '\0') ++length;
  return {text, length};
}

}  // namespace

void run_quicklook(const std::string& figure_path, figure_format format, int scale) {
  shared_fields& shared = map_shared_zeroed<shared_fields>();
  std::array<field_request, field_table.size()> requests{};
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    requests[k] = {field_table[k].variable_name, &(shared.grids.*field_table[k].buffer),
                   &shared.labels[k]};
  }
  sandboxed_reader reader(dataset_file_name, field_window, requests);
  reader.await_open();
  for (std::size_t k = 0; k < field_table.size(); ++k) reader.await_next_field();
  reader.finish();

  std::array<panel_content, field_table.size()> panels{};
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    const field_row& row = field_table[k];
    panel_content& panel = panels[k];
    panel.title = title_of(row.variable_name, label(shared.labels[k].long_name),
                           label(shared.labels[k].units));
    panel.grid = requests[k].grid;
    panel.kind = kind_of(row);
    field_stats& s = panel.stats;
    sub_stat(nx, ny, panel.grid->data(), s.valid_count, s.outlier_count, s.std_dev, s.mean,
             s.min_value, s.max_value, missing_value);
  }
  const figure_layout layout = layout_figure(scale);
  write_figure(figure_path, format, layout.width, layout.height,
               [&](cairo_t* cairo) { draw_figure(cairo, layout, scale, panels); });
}

}  // namespace sohc::quicklook
