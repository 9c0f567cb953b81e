#include "quicklook/quicklook_run.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "cf/cf_time.hpp"
#include "common/shown_text.hpp"
#include "common/whole_transfers.hpp"
#include "fields/field_notes_text.hpp"
#include "fields/field_table.hpp"
#include "quicklook/field_colouring.hpp"
#include "quicklook/figure_drawing.hpp"
#include "quicklook/figure_layout.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/unit_text.hpp"

namespace sohc::quicklook {
namespace {

std::string working_directory() {
  std::array<char, PATH_MAX> here{};
  if (::getcwd(here.data(), here.size()) == nullptr) return {};
  return here.data();
}

// The record's time: its date where the units and calendar are understood,
// else the stored value and its units.
std::string record_date(const record_time& time) {
  if (time.found == 0) return {};
  const std::string units(time.units.up_to_end());
  if (const auto date = cf_date(time.value, units, time.calendar.up_to_end())) return *date;
  char value[32];
  std::snprintf(value, sizeof value, "%.10g", time.value);
  return units.empty() ? std::string(value) : std::string(value) + ' ' + shown_in_figure(units);
}

// The record drawn (counted from 1) of how many the fields' variables
// have, where they have more than one; the largest count of the fields
// drawn, which a dataset's fields share.
std::string record_text(const reader_request& request,
                        const std::optional<dataset_description>& description,
                        const std::vector<std::size_t>& fields) {
  if (!description) return {};
  std::uint64_t records = 0;
  for (const std::size_t k : fields) {
    const variable_shape& shape = description->shapes[k];
    records = std::max(records, shape.records());
  }
  if (records <= 1) return {};
  // The record read is the slowest dimension of the request's window,
  // counted from 1.
  const auto record = static_cast<std::uint64_t>(request.window.start[2]);
  return "record " + std::to_string(record) + " of " + std::to_string(records);
}

// The dataset's title, the directory's name, the record's date (of the
// first field drawn) and which record it is, each where there is one.
std::string figure_title(const field_reader& reader, const std::vector<std::size_t>& fields) {
  const reader_memory& memory = reader.memory();
  const std::string directory = std::filesystem::path(working_directory()).filename().string();
  std::string title;
  for (const std::string& part :
       {shown_in_figure(memory.dataset_title.up_to_end()), shown_in_figure(directory),
        record_date(memory.labels[fields.front()].time),
        record_text(reader.request(), reader.description(), fields)}) {
    if (part.empty()) continue;
    if (!title.empty()) title += title_separator;
    title += part;
  }
  return title;
}

// The field's name on its panel: its role, and the variable it was read
// from where that has another name ("sst (tos)").
std::string field_name(const reader_request& request, std::size_t k) {
  const std::string role = field_table[k].variable_name;
  const std::string variable(request.fields[k].variable.whole().value_or(""));
  return variable.empty() || variable == role ? role
                                              : role + " (" + shown_in_figure(variable) + ")";
}

// A curvilinear field as its image places it: a value a pixel (missing
// where no cell is), and the image's longitudes and latitudes as the
// columns' and rows' coordinates, so that it is drawn as a regular grid.
struct placed_field {
  std::vector<float> values;
  grid_extent extent;
  std::vector<double> longitudes;
  std::vector<double> latitudes;
  field_labels labels;
};

std::optional<placed_field> placed_on_image(const field_reader& reader, std::size_t k) {
  const field_labels& labels = reader.memory().labels[k];
  const placed_image& image = labels.image;
  const std::span<const std::int32_t> pixels = reader.image_pixels(k);
  if (labels.placement != grid_placement::curvilinear || image.found != 1 || image.columns == 0 ||
      image.rows == 0 || pixels.size() != std::size_t{image.columns} * image.rows ||
      !(image.step > 0) || !std::isfinite(image.west) || !std::isfinite(image.south)) {
    return std::nullopt;
  }
  const std::span<const float> values = reader.values(k);
  placed_field placed{.values = std::vector<float>(pixels.size()),
                      .extent = {.rows = image.rows, .columns = image.columns},
                      .longitudes = std::vector<double>(image.columns),
                      .latitudes = std::vector<double>(image.rows),
                      .labels = labels};
  for (std::size_t p = 0; p < pixels.size(); ++p) {
    const auto cell = static_cast<std::size_t>(pixels[p]);
    placed.values[p] = pixels[p] >= 0 && cell < values.size() ? values[cell] : missing_value;
  }
  for (std::size_t c = 0; c < image.columns; ++c) {
    placed.longitudes[c] = image.west + (static_cast<double>(c) + 0.5) * image.step;
  }
  for (std::size_t r = 0; r < image.rows; ++r) {
    placed.latitudes[r] = image.south + (static_cast<double>(r) + 0.5) * image.step;
  }
  field_labels& axes = placed.labels;
  axes.placement = grid_placement::along_axes;
  axes.x = {.found = 1, .units = {}, .standard_name = {}, .axis = {}};
  axes.y = {.found = 1, .units = {}, .standard_name = {}, .axis = {}};
  axes.x.standard_name.assign("longitude");
  axes.x.units.assign("degrees_east");
  axes.y.standard_name.assign("latitude");
  axes.y.units.assign("degrees_north");
  return placed;
}

panel_content panel_of(const field_reader& reader, std::size_t k, const figure_options& options,
                       std::uint32_t notes, const placed_field* placed) {
  const reader_memory& memory = reader.memory();
  const field_labels& labels = memory.labels[k];
  const std::string units = typeset_units(shown_in_figure(labels.units.up_to_end()));
  const field_view field = placed != nullptr
                               ? field_view{.values = placed->values, .extent = placed->extent}
                               : field_view{.values = reader.values(k), .extent = reader.extent(k)};
  const auto& fixed = options.ranges[k];
  const colour_map_kind kind =
      fixed ? colours_for_range(fixed->low, fixed->high) : colours_for(field.values);
  return {
      .title = title_of({.variable = field_name(reader.request(), k),
                         .long_name = std::string(labels.long_name.up_to_end()),
                         .units = units}),
      .units = units,
      .field = field,
      .kind = kind,
      .range =
          fixed ? fixed_range(field.values, fixed->low, fixed->high) : range_of(field.values, kind),
      .stats = memory.statistics[k],
      .axes = placed != nullptr
                  ? axes_of(placed->labels, placed->longitudes, placed->latitudes)
                  : axes_of(labels, reader.column_coordinates(k), reader.row_coordinates(k)),
      .notes = notes_text(notes),
  };
}

// "sohc_quicklook: /data/run/2003-05: ohc holds NaN": a line for each field
// drawn that holds what sohc_stats does not expect.
void warn_of_notes(const field_reader& reader, const std::vector<std::size_t>& fields) {
  const auto notes = reader.notes();
  if (!notes) return;
  const std::string directory = shown_in_figure(working_directory());
  std::string lines;
  for (const std::size_t k : fields) {
    const std::string line =
        notes_warning(quicklook_program, directory, {.field = k, .notes = (*notes)[k]});
    if (!line.empty()) lines += line + '\n';
  }
  write_all(STDERR_FILENO, lines.data(), lines.size());
}

}  // namespace

void run_quicklook(const reading_choice& reading, const std::string& figure_path,
                   figure_format format, int scale, const figure_options& options) {
  field_reader reader({.program = quicklook_program,
                       .lines = reads_as_sohc_stats(reading) ? failure_lines::as_sohc_stats
                                                             : failure_lines::naming_variables,
                       .field_capacity = field_capacity_for(reading)});
  reader.start_run(
      request_for(reading, {reader_extra::labels, reader_extra::description, reader_extra::notes}));
  // The font is made ready while the reader starts and reads, on the other core.
  const fonts_ready fonts;
  reader.await_open();
  for (std::size_t k = 0; k < field_table.size(); ++k) reader.await_next_field();
  reader.finish();
  draw_quicklook(reader, figure_path, format, scale, options);
  warn_of_notes(reader, options.fields);
}

void draw_quicklook(field_reader& reader, const std::string& figure_path, figure_format format,
                    int scale, const figure_options& options) {
  // Labels are read after the fields: a reader that died there has
  // lost the dataset's labels, not its fields.
  if (!reader.labels_read()) reader.report_reader_death(dataset_step::lookup);
  const auto notes = reader.notes();
  // The fields asked for that the run read (a batch's --fields reads some).
  std::vector<std::size_t> drawn;
  for (const std::size_t k : options.fields) {
    if (reader.request().reads_field(k)) drawn.push_back(k);
  }
  if (drawn.empty()) return;  // never: every run reads a field
  figure_content content;
  content.title = options.title ? *options.title : figure_title(reader, drawn);
  content.title_kept = options.title ? kept_end::start : kept_end::end;
  figure_shape shape{.maps = {}, .statistics = options.statistics};
  // Each curvilinear field's image, kept while its panel is drawn.
  std::vector<std::optional<placed_field>> placed;
  placed.reserve(drawn.size());
  for (const std::size_t k : drawn) {
    placed.push_back(placed_on_image(reader, k));
    const placed_field* image = placed.back() ? &*placed.back() : nullptr;
    content.panels.push_back(panel_of(reader, k, options, notes ? (*notes)[k] : 0, image));
    shape.maps.push_back(content.panels.back().field.extent);
    shape.cell_aspects.push_back(cell_aspect(content.panels.back().axes));
  }
  const figure_layout layout = layout_figure(format, scale, shape);
  write_figure(figure_path, format, layout.width, layout.height,
               [&](cairo_t* cairo) { draw_figure(cairo, layout, content); });
}

}  // namespace sohc::quicklook
