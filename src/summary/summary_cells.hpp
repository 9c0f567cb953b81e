// The text of a summary's cells: CSV fields quoted as RFC 4180 asks, text
// that a spreadsheet would take for a formula marked, numbers as the
// shortest text that reads back to the same double, and the forms of the
// cells that say what a row was read from and for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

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

// A number as the summary writes it: the shortest text that reads back to
// exactly the same double (nan and inf for the special values), so that
// it reads back to exactly the value the statistics are computed from (a
// float is widened exactly).
std::string number_cell(double value);
// The cell's text as a double, where it is one written so; nothing else.
std::optional<double> number_as_written(std::string_view cell);

// A whole decimal number no larger than `most`, written as std::to_string
// writes it.
bool is_whole_number(std::string_view cell, std::uint64_t most = UINT64_MAX);

// "ROWSxCOLUMNS".
std::string dimensions_cell(std::uint64_t rows, std::uint64_t columns);
bool is_dimensions(std::string_view cell);

// "2026-12-15T19:47:07.123456789Z".
bool is_time_stamp(std::string_view cell);

// "0", "2", "3", "signal 9", "timed out"; empty for an entry not run.
inline constexpr std::string_view signal_status_prefix = "signal ";
inline constexpr std::string_view timed_out_status = "timed out";
bool is_status(std::string_view cell);

// The files a run read, each as the run found it: device, inode, length,
// the times its contents and its inode last changed (seconds and
// nanoseconds), "64769:1234567:2479364:1765827947.123456789:1765827947.5";
// the files in the order the run opened them, separated by ";".
std::string stamps_cell(std::span<const file_stamp> stamps);
// The stamps of a cell written so (none for an empty one); nothing for a
// cell that is not.
std::optional<std::vector<file_stamp>> stamps_in(std::string_view cell);

// The summary's name of a dataset format ("" for an unknown one), and
// whether a text is one.
const char* format_name(dataset_format format);
bool is_format_name(std::string_view name);

// The list a summary's rows come from: its length and the SHA-256 of its
// names, "240:sha256:e3b0c442...". A list holds at most this many entries,
// so that every share and block of it is a number no larger.
inline constexpr std::size_t most_list_entries = 10'000'000;
std::string list_cell(std::size_t entries, std::string_view sha256_hex);
bool is_list_cell(std::string_view text);

// The part of the list a batch took: the whole list, "block 20:3" (blocks
// of 20, the fourth) or "shard 2/5" (the third of five interleaved shares).
inline constexpr std::string_view whole_list_share = "all";
std::string block_share_cell(std::size_t size, std::size_t index);
std::string shard_share_cell(std::size_t index, std::size_t count);
bool is_share_cell(std::string_view text);

}  // namespace sohc
