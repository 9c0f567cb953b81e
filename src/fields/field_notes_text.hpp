// What a field's notes (field_note bits) say, in words: for a warning, a
// summary's cell and a figure's panel alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sohc {

// "holds NaN, holds its _FillValue", or empty for no note.
std::string notes_text(std::uint32_t notes);

// A field of the field table and its notes.
struct noted_field {
  std::size_t field;
  std::uint32_t notes;
};

// "sohc_batch: 2003-05: ohc holds NaN": the warning that the field of the
// run in `directory`, named as the line shows it, holds what sohc_stats
// does not expect; empty for no note.
std::string notes_warning(std::string_view program, std::string_view directory,
                          const noted_field& noted);

}  // namespace sohc
