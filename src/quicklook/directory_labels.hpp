// Directory names as a figure labels them: by the part that tells them
// apart, for names that share a start and an end ("run/1990-01/output",
// "run/1990-02/output" are labelled "1990-01" and "1990-02"), cut at the
// slashes between components so that a name is never cut inside a word.
#pragma once

#include <string>
#include <vector>

namespace sohc::quicklook {

struct directory_labels {
  std::string common_start;         // the components every name starts with, "run/"; empty for none
  std::vector<std::string> labels;  // one a name, in its order
};

// The labels of `names`; each keeps at least its last differing
// component, and a name alone its last one.
directory_labels labels_of(const std::vector<std::string>& names);

}  // namespace sohc::quicklook
