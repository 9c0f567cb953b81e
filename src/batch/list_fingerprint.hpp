// What a summary keeps of the list it came from, so that no summary is
// resumed or joined against another list: the list's length and the
// SHA-256 of its names, each followed by a line feed (for a list file with
// line feeds and no empty lines, what `sha256sum LIST` prints).
// "240:sha256:e3b0c442...".
#pragma once

#include <string>
#include <vector>

namespace sohc::batch {

// As the summary's list cell holds it (summary/summary_cells.hpp).
std::string list_fingerprint(const std::vector<std::string>& directories);

}  // namespace sohc::batch
