// The figure of one directory: the fields as sohc_stats reads them (the
// same confined reader; a dataset failure ends the run with the same line
// and status 3), their statistics from the same sub_stat, one figure.
#pragma once

#include <string>

#include "quicklook/figure_options.hpp"
#include "quicklook/figure_output.hpp"
#include "reader/field_reader.hpp"

namespace sohc::quicklook {

// What sohc_quicklook draws without options: this file, at this scale.
inline constexpr const char* default_figure_name = "sohc_all_quicklook.png";
inline constexpr int default_scale = 2;

// sohc_quicklook's run in the working directory: a reader of its own, the
// fields, labels and the dataset's description read, the figure drawn.
void run_quicklook(const std::string& figure_path, figure_format format, int scale,
                   const figure_options& options);

// The figure of the fields, labels and statistics `reader` read in its
// last run (which asked for labels; where it also asked for the dataset's
// description, the title counts the records). A reader that died before
// it had the labels ends the process as a dataset failure.
void draw_quicklook(field_reader& reader, const std::string& figure_path, figure_format format,
                    int scale, const figure_options& options = default_figure_options());

}  // namespace sohc::quicklook
