// What a field's notes (field_note bits) say, in words: for a warning, a
// summary's cell and a figure's panel alike.
#pragma once

#include <cstdint>
#include <string>

namespace sohc {

// "holds NaN, holds its _FillValue", or empty for no note.
std::string notes_text(std::uint32_t notes);

}  // namespace sohc
