// What a summary keeps of the list it came from, so that no summary is
// resumed or joined against another list: the list's length and the
// SHA-256 of its names, each followed by a line feed (for a list file with
// line feeds and no empty lines, what `sha256sum LIST` prints).
// "240:sha256:e3b0c442...".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sohc::batch {

std::string list_fingerprint(const std::vector<std::string>& directories);

// Whether `text` is a fingerprint as list_fingerprint writes one.
bool is_list_fingerprint(std::string_view text);

}  // namespace sohc::batch
