// Text that comes from outside the programs (a directory's or a file's
// name, a dataset's attributes, what a run wrote to standard error, a
// summary's cells) is untrusted, and is shown by one policy over one test
// of what is printable (valid UTF-8 without control characters):
// - in a line on standard error and in a summary's cell, a terminal or a
//   spreadsheet must never take a byte of it for a control: printable text
//   is shown as it is, any other in double quotes with C escapes for what
//   is not printable (shown_text);
// - in a figure, where an escape would be drawn as it is written and cairo
//   refuses what is not UTF-8: printable text as it is, any other with
//   every byte that is not printable ASCII shown as '?' (shown_in_figure).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sohc {

// Whether `text` is shown as it is: valid UTF-8 without control characters
// (C0, DEL, C1), and not beginning with a double quote, which marks the
// escaped form.
bool shown_as_it_is(std::string_view text);

// `text` as it is shown: as it is, or in double quotes with \" \\ \n \r \t
// for those and \xNN for every other byte that is not printable (a control
// character, or a byte that is no part of valid UTF-8). Two texts are never
// shown alike.
std::string shown_text(std::string_view text);

// A file's name as the batch's messages name it: in double quotes, as
// shown_text escapes it where it must.
std::string quoted_shown(std::string_view name);

// Whether every byte of `text` is printable: valid UTF-8 as RFC 3629
// allows it (no overlong form, no surrogate, nothing beyond U+10FFFF)
// without control characters (C0, DEL, C1). What shown_text and
// shown_in_figure give is.
bool all_printable(std::string_view text);

// `text` as a figure shows it.
std::string shown_in_figure(std::string_view text);

// `text` (printable) cut to at most `bytes` bytes, before the character
// the cut falls in, with "..." after it when anything was cut.
std::string cut_to(const std::string& text, std::size_t bytes);

}  // namespace sohc
