// The batch's summary as CSV: one row per directory and field, quoted as
// RFC 4180 asks, text that a spreadsheet would take for a formula marked,
// each statistic as the shortest text that reads back to exactly the same
// double.
#pragma once

#include <string>
#include <string_view>

#include "batch/directory_outcome.hpp"
#include "run/reading_choice.hpp"

namespace sohc::batch {

// Where a summary's rows come from: the list's fingerprint
// (list_fingerprint.hpp), the part of it the batch took (shard.hpp), and
// how the batch read and what it wrote (reading_text.hpp).
struct summary_origin {
  std::string list;
  std::string share;
  std::string reading;
};

// The rows of one directory (one per field, in run order), with line ends;
// the directory's name and the diagnostic as printable_text.hpp shows them.
// Its fields read as `reading` chose (what a directory not run would have
// read is not known: those cells stay empty).
std::string summary_rows(std::string_view directory, const directory_outcome& outcome,
                         const reading_choice& reading, const summary_origin& origin);

// How a directory that was not run (a stopped batch's, or one that no
// joined summary holds) stands in a summary: no status, the diagnostic
// "not run".
directory_outcome not_run_outcome();

// "0", "2", "3", "signal 9", "timed out"; nothing for a directory not run.
std::string status_text(const directory_outcome& outcome);

// One CSV field: quoted when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view text);
// One CSV field, quoted whatever it holds.
std::string csv_field_quoted(std::string_view text);

// One CSV field of text (a directory, a status, a diagnostic), safe to open
// in a spreadsheet: text that begins with one of = + - @ tab or carriage
// return (which a spreadsheet would take for a formula), or with an
// apostrophe, gets an apostrophe in front, and is quoted. A reader recovers
// the text by dropping the first character of a field that begins with an
// apostrophe.
std::string csv_text_cell(std::string_view text);

// Whether `cell`, a text cell read back, is as csv_text_cell writes one:
// marked where, and only where, its text begins like a formula.
bool is_marked_as_written(std::string_view cell);

// The summary's name of a dataset format ("" for an unknown one), and
// whether a text is one.
const char* format_name(dataset_format format);
bool is_format_name(std::string_view name);

}  // namespace sohc::batch
