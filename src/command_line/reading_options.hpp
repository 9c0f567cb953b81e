// The options of sohc_batch and sohc_quicklook that choose what is read in
// a directory (reading_choice.hpp), one set for both programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/option_reading.hpp"
#include "fields/reading_choice.hpp"

namespace CLI {
class App;
}

namespace sohc {

// The options' texts as given.
struct reading_texts {
  std::string dataset;
  std::vector<std::string> variables;
  std::string record;
  std::optional<std::string> records;  // sohc_batch only
  std::string level;
  std::string region;
  bool whole_grid = false;
  bool cf = false;  // the default, accepted as it was before
  bool as_stored = false;
  std::string weights;     // sohc_batch only
  std::string cell_areas;  // sohc_batch only
  std::string mask;
  // sohc_batch only: sohc_quicklook's --fields chooses what is drawn.
  std::optional<std::string> fields;
};

// The group of those options in --help.
inline constexpr std::string_view reading_group = "Reading each dataset";

// --dataset, --variable, --record, --level, --region, --whole-grid, --cf
// and --as-stored, read into `texts`.
void add_reading_options(CLI::App& app, reading_texts& texts);
// --weights and --cell-area, in the same group: sohc_batch's, which
// summarises each field's area-weighted statistics too.
void add_weighting_options(CLI::App& app, reading_texts& texts);
// --fields, in the same group: sohc_batch's, which reads, writes and
// summarises only those fields.
void add_fields_option(CLI::App& app, reading_texts& texts);
// --records, in the same group: sohc_batch's, whose runs read a series of
// records each.
void add_records_option(CLI::App& app, reading_texts& texts);
// --mask, in the same group: sohc_batch's and sohc_quicklook's.
void add_mask_option(CLI::App& app, reading_texts& texts);

// The choice the texts make, or the line that says which option is wrong
// and how ("--variable tos: unknown role ...").
option_reading<reading_choice> reading_from(const reading_texts& texts);

}  // namespace sohc
