/*
 * Builds one line of words from the reading and output choices, adding a word only where a choice
 * departs from its default. The order of the steps is the order of the words, so equal choices
 * give equal text and two summaries can be compared by it. Changing a word or its place makes
 * texts already written differ from new ones.
 */
#include "batch/reading_text.hpp"

#include <array>
#include <charconv>

#include "summary/summary_fields.hpp"

namespace sohc::batch {
namespace {

// The shortest text that reads back to the same double: a box written
// again reads as the same box.
std::string number_text(double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
  // the error code is not looked at.
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return {text.data(), written};
}

// The space goes before a word only when text is already there, so an empty first word leaves no
// leading space.
void add_word(std::string& text, const std::string& word) {
  if (!text.empty()) text += ' ';
  text += word;
}

}  // namespace

std::string reading_text(const made_as& way) {
  // First, where an entry's rows end is read back from it.
  std::string text = fields_reading_word(way.reading.uses);
  if (way.reading.records) add_word(text, records_reading_word(way.reading.records));
  if (way.reading.decoding == value_decoding::cf) add_word(text, "decoded");
  // Record 0 is left out as the default, whereas a level is tested for presence, so level 0 is
  // still written.
  if (way.reading.record != 0) add_word(text, "record " + std::to_string(way.reading.record));
  if (way.reading.level) add_word(text, "level " + std::to_string(*way.reading.level));
  // Latitudes 30 to 60 and longitudes -10 to 40 give "region 30:60,-10:40".
  if (const auto& box = way.reading.region) {
    add_word(text, "region " + number_text(box->latitude_min) + ':' +
                       number_text(box->latitude_max) + ',' + number_text(box->longitude_min) +
                       ':' + number_text(box->longitude_max));
  }
  if (way.reading.grid == grid_reading::whole) add_word(text, "whole-grid");
  if (way.reading.weighting == point_weighting::area) add_word(text, "weights area");
  // An empty variable means no choice was made; the file and its colon appear only when a file is
  // named.
  if (const field_choice& areas = way.reading.cell_areas; !areas.variable.empty()) {
    add_word(text, "cell-area " + (areas.file.empty() ? "" : areas.file + ':') + areas.variable);
  }
  if (const field_choice& mask = way.reading.mask; !mask.variable.empty()) {
    add_word(text, "mask " + (mask.file.empty() ? "" : mask.file + ':') + mask.variable);
  }
  if (way.outputs == run_outputs::statistics_only) add_word(text, "stats-only");
  if (way.outputs == run_outputs::none) add_word(text, "summary-only");
  if (way.outputs_directory) add_word(text, "outputs " + *way.outputs_directory);
  if (way.figures == figure_drawing::after_each_run) add_word(text, "quicklook");
  return text;
}

}  // namespace sohc::batch
