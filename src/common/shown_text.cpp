/*
 * Tells printable text from other bytes and builds the quoted, question-marked or shortened forms
 * in which it is shown. One decoder, printable_length, measures the character at a position, and
 * its 0 makes all_printable fail and shown_text write an escape. Both the quoted and the figure
 * form therefore agree on what is printable. The functions share no state.
 */
#include "common/shown_text.hpp"

#include <cstdint>
#include <cstdio>

namespace sohc {
namespace {

constexpr char escape_mark = '"';
constexpr unsigned char last_c0_control = 0x1F;
constexpr unsigned char delete_character = 0x7F;
constexpr std::uint32_t first_c1_control = 0x80;
constexpr std::uint32_t last_c1_control = 0x9F;

// The length of the printable character that begins `text` at `at`: a
// UTF-8 sequence as RFC 3629 allows it (no overlong form, no surrogate,
// nothing beyond U+10FFFF) that is no control character; 0 if there is
// none there.
std::size_t printable_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead > last_c0_control && lead != delete_character ? 1 : 0;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // Smallest code point that needs this length: E0 80 AF decodes to 0x2F, below 0x800, and is
  // refused as overlong.
  std::uint32_t least = 0;
  if ((lead & 0xE0U) == 0xC0U) {
    length = 2;
    code = lead & 0x1FU;
    least = 0x80;
  } else if ((lead & 0xF0U) == 0xE0U) {
    length = 3;
    code = lead & 0x0FU;
    least = 0x800;
  } else if ((lead & 0xF8U) == 0xF0U) {
    length = 4;
    code = lead & 0x07U;
    least = 0x10000;
  } else {
    return 0;
  }
  // `at` must lie inside the text, so the subtraction cannot wrap; a sequence cut off by the end
  // counts as unprintable.
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0U) != 0x80U) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    code = (code << 6U) | (next & 0x3FU);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool control = code >= first_c1_control && code <= last_c1_control;
  if (code < least || code > 0x10FFFF || surrogate || control) return 0;
  return length;
}

void append_escape(std::string& shown, unsigned char byte) {
  switch (byte) {
    case '\n':
      shown += "\\n";
      return;
    case '\r':
      shown += "\\r";
      return;
    case '\t':
      shown += "\\t";
      return;
    default:
      break;
  }
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", byte);
  shown += escape;
}

}  // namespace

bool all_printable(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = printable_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool shown_as_it_is(std::string_view text) {
  return !text.starts_with(escape_mark) && all_printable(text);
}

std::string shown_text(std::string_view text) {
  if (shown_as_it_is(text)) return std::string(text);
  std::string shown(1, escape_mark);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = printable_length(text, at);
    if (length == 0) {
      append_escape(shown, static_cast<unsigned char>(text[at]));
      // Only one byte is passed over, so decoding resumes at the next: C2 9B, a C1 control,
      // becomes \xc2\x9b.
      ++at;
      continue;
    }
    // The backslash is doubled so that a stored backslash and n differ from an escaped newline.
    if (text[at] == escape_mark || text[at] == '\\') shown += '\\';
    shown.append(text, at, length);
    at += length;
  }
  shown += escape_mark;
  return shown;
}

std::string quoted_shown(std::string_view name) {
  if (!shown_as_it_is(name)) return shown_text(name);
  std::string quoted(1, escape_mark);
  quoted += name;
  quoted += escape_mark;
  return quoted;
}

std::string shown_in_figure(std::string_view text) {
  std::string shown(text);
  if (all_printable(text)) return shown;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= last_c0_control || byte >= delete_character) c = '?';
  }
  return shown;
}

std::string cut_to(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // Steps back over continuation bytes: C3 A9 C3 A9 cut to 3 bytes keeps 2. The dots come on top
  // of `bytes`.
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
  return text.substr(0, cut) + "...";
}

}  // namespace sohc
