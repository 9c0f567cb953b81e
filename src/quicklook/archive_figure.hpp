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

// The summary read and the figure written of it.
struct archive_files {
  std::string summary;
  std::string figure;
};

// Reads the summary and writes its figure. A summary that cannot be read,
// or is not one, ends the process with one line naming it (and the line of
// the fault) and the output failure status; so does a figure that cannot
// be written.
void draw_archive_figure(const archive_files& files, figure_format format, int scale,
                         const figure_options& options = default_figure_options());

}  // namespace sohc::quicklook
