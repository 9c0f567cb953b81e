// Which fields and records a summary's entry has rows of: every field, in the field
// table's order, unless its batch read only some (--fields), which its
// reading cell says first ("fields sst,omld decoded ..."), so that a
// summary read back knows where an entry's rows end.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fields/reading_choice.hpp"

namespace sohc {

// "fields sst,omld" where some fields are left out; nothing where none is.
std::string fields_reading_word(const std::array<field_use, field_count>& uses);

// The fields, in table order, that an entry of reading cell `reading`
// has rows of; none where its word names no such fields.
std::vector<std::size_t> fields_of_reading(std::string_view reading);

// A series' records (--records), said right after the fields: "records
// all", "records 0:59"; nothing for a batch of one record an entry.
std::string records_reading_word(const std::optional<record_range>& records);

// How the reading cell `reading` says an entry's rows go by record: one
// set of rows, of no record; a series' sets, one a record, from `first`;
// or a series whose word is not as the batch writes it.
enum class record_rows { one_set, series, unreadable };
struct reading_records {
  record_rows rows;
  record_range range;  // of a series
};
reading_records records_of_reading(std::string_view reading);

// The reading cell `reading` with its records word said as `records` says
// (none: without one), every other word as it is.
std::string with_records_word(std::string_view reading, const std::optional<record_range>& records);

}  // namespace sohc
