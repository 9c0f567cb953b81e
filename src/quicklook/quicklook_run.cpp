#include "quicklook/quicklook_run.hpp"

#include <array>

#include "quicklook/figure_drawing.hpp"
#include "quicklook/figure_layout.hpp"
#include "run/field_table.hpp"
#include "run/run_sequence.hpp"

namespace sohc::quicklook {
namespace {

// Anomalies are drawn on a map centred on zero.
colour_map_kind kind_of(std::size_t field) {
  return field == 2 ? colour_map_kind::diverging : colour_map_kind::sequential;
}

// A label from the reader, which is untrusted: read only up to its end.
std::string label(const char (&text)[field_labels::capacity]) {
  std::size_t length = 0;
  while (length < field_labels::capacity && text[length] != '\0') ++length;
  return {text, length};
}

}  // namespace

void run_quicklook(const std::string& figure_path, figure_format format, int scale) {
  field_reader reader(run_reader_request(quicklook_program, true, false));
  reader.start_run();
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
  std::array<panel_content, field_table.size()> panels{};
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    panel_content& panel = panels[k];
    panel.title = title_of(field_table[k].variable_name, label(memory.labels[k].long_name),
                           label(memory.labels[k].units));
    panel.grid = &memory.fields[k];
    panel.kind = kind_of(k);
    panel.stats = memory.statistics[k];
  }
  const figure_layout layout = layout_figure(scale);
  write_figure(figure_path, format, layout.width, layout.height,
               [&](cairo_t* cairo) { draw_figure(cairo, layout, scale, panels); });
}

}  // namespace sohc::quicklook
