/*
 * Declares the command-line options that choose what is read, then turns their texts into one
 * reading_choice. The add functions only have CLI11 store what was given, so the reading_texts
 * passed to them must outlive the parse. reading_from runs after it, starts from default_reading()
 * and lets each option given replace its part. It returns at the first fault, so a command line
 * with several mistakes reports one of them. Options that exclude or need each other are checked
 * there too, not by CLI11.
 */
#include "command_line/reading_options.hpp"

#include <CLI/CLI.hpp>
#include <array>

#include "fields/field_table.hpp"

namespace sohc {
namespace {

// Null when the reading holds a value, which the caller may then take with std::get. Otherwise it
// points into `reading` itself, so the reading must be a variable that lives as long as the
// pointer is used.
template <class T>
const std::string* fault_of(const option_reading<T>& reading) {
  return std::get_if<std::string>(&reading);
}

// With option "--record", text "x" and fault "F" this gives "--record x: F".
std::string wrong(const char* option, const std::string& text, const std::string& fault) {
  return std::string(option) + ' ' + text + ": " + fault;
}

}  // namespace

void add_reading_options(CLI::App& app, reading_texts& texts) {
  const std::string group(reading_group);
  app.add_option("--dataset", texts.dataset,
                 "the dataset's file name in each directory (default: " +
                     std::string(dataset_file_name) + ")")
      ->type_name("NAME")
      ->group(group);
  // One value each time it is given: what follows is the directories.
  app.add_option("--variable", texts.variables,
                 "read field ROLE (" + field_names_listed(list_ending::or_word) +
                     ") from variable NAME, in FILE in the directory when given; repeatable")
      ->type_name("ROLE=[FILE:]NAME")
      ->allow_extra_args(false)
      ->group(group);
  app.add_option("--record", texts.record,
                 "the record read of a variable whose first dimension is time (default: 0)")
      ->type_name("N")
      ->group(group);
  app.add_option("--level", texts.level,
                 "the level read of a variable of four dimensions (time, level, rows, columns), "
                 "from 0")
      ->type_name("K")
      ->group(group);
  app.add_option("--region", texts.region,
                 "LAT_MIN:LAT_MAX,LON_MIN:LON_MAX: read the points whose 1-D latitude and "
                 "longitude lie in the box (bounds inclusive, longitudes eastward from LON_MIN)")
      ->type_name("BOX")
      ->group(group);
  app.add_flag("--whole-grid", texts.whole_grid,
               "read each variable's whole grid, its last two dimensions, whatever its extent "
               "(up to " +
                   std::to_string(largest_field_points) + " points), not the 241 x 641 window")
      ->group(group);
  app.add_flag("--cf", texts.cf,
               "decode as the CF conventions say, the default: unpack scale_factor and "
               "add_offset; _FillValue, missing_value, values outside the valid range and NaN "
               "become -999")
      ->group(group);
  app.add_flag("--as-stored", texts.as_stored,
               "read the values exactly as sohc_stats reads them, not decoded; note NaN and "
               "fill and missing values")
      ->group(group);
}

void add_weighting_options(CLI::App& app, reading_texts& texts) {
  const std::string group(reading_group);
  app.add_option("--weights", texts.weights,
                 "area: also each field's mean and standard deviation with every valid point "
                 "weighted by its cell's area (the summary's weighted_mean, weighted_std_dev)")
      ->type_name("area")
      ->group(group);
  app.add_option("--cell-area", texts.cell_areas,
                 "with --weights area, the cells' areas from variable VAR, in FILE in the "
                 "directory when given (default: the field's cell_measures, else its 1-D "
                 "latitude and longitude)")
      ->type_name("[FILE:]VAR")
      ->group(group);
}

void add_fields_option(CLI::App& app, reading_texts& texts) {
  // A callback sets the optional, so texts.fields stays unset when the option is not given, and
  // reading_from can tell that from a text. The lambda holds `texts` by reference and runs during
  // the parse.
  app.add_option_function<std::string>(
         "--fields", [&texts](const std::string& text) { texts.fields = text; },
         "read, write and summarise only these fields: a comma-separated LIST of " +
             field_names_listed(list_ending::comma) +
             " (a file holding one variable is read once for its one role)")
      ->type_name("LIST")
      ->group(std::string(reading_group));
}

void add_records_option(CLI::App& app, reading_texts& texts) {
  app.add_option_function<std::string>(
         "--records", [&texts](const std::string& text) { texts.records = text; },
         "read records FIRST to LAST (from 0, inclusive), or all, of each entry's variables in "
         "one run, its files opened once: a set of summary rows, statistics lines and dump "
         "values a record, record after record")
      ->type_name("all|FIRST:LAST")
      ->group(std::string(reading_group));
}

void add_mask_option(CLI::App& app, reading_texts& texts) {
  app.add_option("--mask", texts.mask,
                 "count a point only where variable VAR is non-zero and not missing (a sea "
                 "fraction, a land-sea mask), from FILE in the directory when given (default: "
                 "each field's own file)")
      ->type_name("[FILE:]VAR")
      ->group(std::string(reading_group));
}

// The order of the steps matters where one looks at another's result: --region comes before
// --whole-grid, --weights before --cell-area, and --variable before --fields.
option_reading<reading_choice> reading_from(const reading_texts& texts) {
  reading_choice choice = default_reading();
  // For the plain string options an empty text counts as not given and leaves the default in
  // place.
  if (!texts.dataset.empty()) {
    const auto name = read_file_name(texts.dataset);
    if (const auto* fault = fault_of(name)) return wrong("--dataset", texts.dataset, *fault);
    choice.dataset = std::get<file_name>(name).text;
  }
  // Marks the roles that --variable has named, both to refuse a second naming and for the check
  // against --fields at the end.
  std::array<bool, field_count> named{};
  for (const std::string& text : texts.variables) {
    const auto variable = read_variable(text);
    if (const auto* fault = fault_of(variable)) return wrong("--variable", text, *fault);
    const named_variable& chosen = std::get<named_variable>(variable);
    // The check goes by role, so a second --variable for one role is refused even if it repeats
    // the first word for word.
    if (named[chosen.field]) return wrong("--variable", text, "the role is named twice");
    named[chosen.field] = true;
    choice.fields[chosen.field] = chosen.choice;
  }
  if (!texts.record.empty()) {
    const auto record = read_record(texts.record);
    if (const auto* fault = fault_of(record)) return wrong("--record", texts.record, *fault);
    choice.record = std::get<std::uint64_t>(record);
  }
  if (texts.records) {
    // Compares the texts, not the values read: "--record 0" beside --records is refused although 0
    // is the default. A malformed --record has already returned its own fault by here.
    if (!texts.record.empty()) {
      return std::string("--record and --records: one way of choosing the records read");
    }
    const auto records = read_records_option(*texts.records);
    if (const auto* fault = fault_of(records)) return wrong("--records", *texts.records, *fault);
    choice.records = std::get<record_range>(records);
  }
  if (!texts.level.empty()) {
    const auto level = read_level(texts.level);
    if (const auto* fault = fault_of(level)) return wrong("--level", texts.level, *fault);
    choice.level = std::get<std::uint64_t>(level);
  }
  if (!texts.region.empty()) {
    const auto region = read_region(texts.region);
    if (const auto* fault = fault_of(region)) return wrong("--region", texts.region, *fault);
    choice.region = std::get<geographic_box>(region);
  }
  if (texts.whole_grid) {
    // Looks at the region already read into the choice, so a malformed --region is reported before
    // this conflict.
    if (choice.region) {
      return std::string("--whole-grid and --region: one way of choosing what of a grid is read");
    }
    choice.grid = grid_reading::whole;
  }
  // Given alone, --cf changes nothing in the choice, which keeps the decoding of
  // default_reading(). Its flag is stored only so that this conflict can be seen.
  if (texts.cf && texts.as_stored) {
    return std::string("--cf and --as-stored: one way of taking the values, decoded or as stored");
  }
  if (texts.as_stored) choice.decoding = value_decoding::as_stored;
  if (!texts.weights.empty()) {
    const auto weighting = read_weighting(texts.weights);
    if (const auto* fault = fault_of(weighting)) return wrong("--weights", texts.weights, *fault);
    choice.weighting = std::get<point_weighting>(weighting);
  }
  if (!texts.cell_areas.empty()) {
    // Tests the weighting chosen above, not whether --weights was given, so any weighting other
    // than area refuses --cell-area too.
    if (choice.weighting != point_weighting::area) {
      return std::string("--cell-area: needs --weights area");
    }
    const auto areas = read_variable_in_file(texts.cell_areas);
    if (const auto* fault = fault_of(areas)) return wrong("--cell-area", texts.cell_areas, *fault);
    choice.cell_areas = std::get<field_choice>(areas);
  }
  if (!texts.mask.empty()) {
    const auto mask = read_variable_in_file(texts.mask);
    if (const auto* fault = fault_of(mask)) return wrong("--mask", texts.mask, *fault);
    choice.mask = std::get<field_choice>(mask);
  }
  // Without --fields the choice stands as built so far, and the check of the named roles is
  // skipped.
  if (texts.fields) {
    const auto fields = read_field_list(*texts.fields);
    if (const auto* fault = fault_of(fields)) return wrong("--fields", *texts.fields, *fault);
    // Narrows the choice after all other options are in it. The result replaces the whole choice,
    // so an option handled after this step would act on the narrowed one.
    choice = reading_only(choice, std::get<std::vector<std::size_t>>(fields));
    for (std::size_t k = 0; k < field_count; ++k) {
      // Only roles named by --variable are checked: the others were left at their defaults, and
      // --fields may drop them without a word. A named role that is dropped is an error, as its
      // --variable would otherwise be ignored silently.
      if (named[k] && !choice.reads(k)) {
        // Names the role from field_table, since the text given is no longer at hand. If several
        // roles are at fault, the first in table order is reported, whatever their order on the
        // command line.
        return "--variable " + std::string(field_table[k].variable_name) +
               "=...: the role is not one --fields reads";
      }
    }
  }
  return choice;
}

}  // namespace sohc
