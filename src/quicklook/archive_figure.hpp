// The figure of an archive: the summary a batch wrote, drawn as each
// field's statistics over the directories (archive_drawing.hpp).
#pragma once

#include <string>

#include "quicklook/figure_options.hpp"
#include "quicklook/figure_output.hpp"

namespace sohc::quicklook {

// Where the figure of the summary at `summary_path` goes unless another
// file is named: beside it, ".csv" replaced by (or else followed by) ".png".
std::string archive_figure_name(const std::string& summary_path);

// Reads the summary at `summary_path` and writes its figure to
// `figure_path`. A summary that cannot be read, or is not one, ends the
// process with one line naming it (and the line of the fault) and the
// output failure status; so does a figure that cannot be written.
void draw_archive_figure(const std::string& summary_path, const std::string& figure_path,
                         figure_format format, int scale,
                         const figure_options& options = default_figure_options());

}  // namespace sohc::quicklook
