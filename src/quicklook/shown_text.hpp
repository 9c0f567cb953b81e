// Text from a dataset or a summary, as a figure shows it: such text is
// untrusted, and cairo refuses (and a reader cannot read) what is not UTF-8
// or holds control characters.
#pragma once

#include <cstddef>
#include <string>

namespace sohc::quicklook {

// A text from the reader, which is untrusted: read only up to its end.
template <std::size_t capacity>
std::string label(const char (&text)[capacity]) {
  std::size_t length = 0;
  while (length < capacity && text[length] != '\0') ++length;
  return {text, length};
}

// `text` as it is when it is valid UTF-8 (strictly: no overlong forms, no
// surrogates, nothing above U+10FFFF) without control characters; else
// with every byte that is not printable ASCII shown as '?'.
std::string shown(const std::string& text);

// `text` (valid UTF-8) cut to at most `bytes` bytes, before the character
// the cut falls in, with "..." after it when anything was cut.
std::string cut_to(const std::string& text, std::size_t bytes);

}  // namespace sohc::quicklook
