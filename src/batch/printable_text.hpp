// Text that comes from outside the batch (a directory's name, what a run
// wrote to standard error) as the batch shows it, on standard error and in
// the summary alike: a terminal or a spreadsheet must never take a byte of
// it for a control. Text whose every byte is printable is shown as it is;
// any other, in double quotes, with C escapes for what is not printable.
#pragma once

#include <string>
#include <string_view>

namespace sohc::batch {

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

// Whether every byte of `text` is printable: valid UTF-8 without control
// characters (what shown_text gives is).
bool all_printable(std::string_view text);

}  // namespace sohc::batch
