#include "quicklook/shown_text.hpp"

namespace sohc::quicklook {
namespace {

// The bytes that may follow a lead byte as its second byte: every
// continuation byte (80..BF), except where the sequence would be an
// overlong form (after E0 and F0), a surrogate (after ED) or a code point
// above U+10FFFF (after F4), as UTF-8 is defined.
struct second_byte_range {
  unsigned char low;
  unsigned char high;
};
second_byte_range second_byte_after(unsigned char lead) {
  switch (lead) {
    case 0xE0:
      return {0xA0, 0xBF};
    case 0xED:
      return {0x80, 0x9F};
    case 0xF0:
      return {0x90, 0xBF};
    case 0xF4:
      return {0x80, 0x8F};
    default:
      return {0x80, 0xBF};
  }
}

// Whether `text` is valid UTF-8, strictly, without control characters.
bool is_clean_utf8(const std::string& text) {
  std::size_t k = 0;
  while (k < text.size()) {
    const auto lead = static_cast<unsigned char>(text[k]);
    std::size_t length = 1;
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead >= 0x80) {
      if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
      } else {
        return false;
      }
      if (k + length > text.size()) return false;
      const auto second = static_cast<unsigned char>(text[k + 1]);
      const second_byte_range allowed = second_byte_after(lead);
      if (second < allowed.low || second > allowed.high) return false;
      for (std::size_t c = 2; c < length; ++c) {
        if ((static_cast<unsigned char>(text[k + c]) & 0xC0) != 0x80) return false;
      }
    }
    k += length;
  }
  return true;
}

}  // namespace

std::string shown(const std::string& text) {
  if (is_clean_utf8(text)) return text;
  std::string ascii = text;
  for (char& c : ascii) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return ascii;
}

std::string cut_to(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

}  // namespace sohc::quicklook
