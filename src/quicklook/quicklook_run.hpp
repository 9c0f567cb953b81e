// The whole of one sohc_quicklook run in the working directory: the four
// fields read exactly as sohc_stats reads them (the same confined reader;
// a dataset failure ends the run with the same line and status 3), their
// statistics from the same sub_stat, and one figure.
#pragma once

#include <string>

#include "quicklook/figure_output.hpp"

namespace sohc::quicklook {

// What sohc_quicklook draws without options: this file, at this scale.
inline constexpr const char* default_figure_name = "sohc_all_quicklook.png";
inline constexpr int default_scale = 2;

void run_quicklook(const std::string& figure_path, figure_format format, int scale);

}  // namespace sohc::quicklook
