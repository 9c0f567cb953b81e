// The figure of one directory: the fields as the user names them (the same
// confined reader as sohc_stats; a dataset failure ends the run with the
// same line and status 3), their statistics from the same sub_stat, one
// figure.
#pragma once

#include <string>

#include "fields/reading_choice.hpp"
#include "quicklook/figure_options.hpp"
#include "quicklook/figure_output.hpp"
#include "reader/field_reader.hpp"

namespace sohc::quicklook {

// What sohc_quicklook draws without options: this file, at this scale.
inline constexpr const char* default_figure_name = "sohc_all_quicklook.png";
inline constexpr int default_scale = 2;

// sohc_quicklook's run in the working directory: a reader of its own, the
// fields `reading` names with their labels and notes and the dataset's
// description read, the figure drawn; then a warning line on standard
// error for each field drawn that holds what sohc_stats does not expect.
void run_quicklook(const reading_choice& reading, const std::string& figure_path,
                   figure_format format, int scale, const figure_options& options);

// The figure of the fields (of those asked for, the ones read), labels, notes and statistics
// `reader` read in its last run (which asked for labels; where it also asked for the dataset's
// description, the title counts the records, and where it asked for notes, each panel whose field
// has some is marked). A reader that died before it had the labels ends the process as a dataset
// failure.
void draw_quicklook(field_reader& reader, const std::string& figure_path, figure_format format,
                    int scale, const figure_options& options = default_figure_options());

}  // namespace sohc::quicklook
