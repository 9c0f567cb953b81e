/*
 * Puts the bits of a field's notes into words, and joins them with the program's, the directory's
 * and the field's names into one warning line.
 */
#include "fields/field_notes_text.hpp"

#include <array>
#include <utility>

#include "fields/field_table.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {
namespace {

// The order here is the order of the phrases in a text; a bit without a row adds nothing to it.
constexpr std::array<std::pair<field_note, const char*>, 7> phrases = {{
    {field_note::holds_nan, "holds NaN"},
    {field_note::holds_fill_value, "holds its _FillValue"},
    {field_note::holds_missing_value, "holds its missing_value"},
    {field_note::valid_value_at_marker, "holds -999 as a valid value (counted missing)"},
    {field_note::larger_than_read, "is larger than the block read (--whole-grid reads all of it)"},
    {field_note::stored_longitude_first, "is stored (longitude, latitude)"},
    {field_note::points_without_area, "has valid points without a cell area (weighted by 0)"},
}};

}  // namespace

std::string notes_text(std::uint32_t notes) {
  std::string text;
  for (const auto& [note, phrase] : phrases) {
    if ((notes & static_cast<std::uint32_t>(note)) == 0) continue;
    if (!text.empty()) text += ", ";
    text += phrase;
  }
  return text;
}

std::string notes_warning(std::string_view program, std::string_view directory,
                          const noted_field& noted) {
  const std::string text = notes_text(noted.notes);
  // Tested before the table is looked up, so a field without notes gives an empty text whatever
  // its place; with notes, a place beyond the table makes at() throw.
  if (text.empty()) return {};
  return std::string(program) + ": " + std::string(directory) + ": " +
         field_table.at(noted.field).variable_name + ' ' + text;
}

}  // namespace sohc
