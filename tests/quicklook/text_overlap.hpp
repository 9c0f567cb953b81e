// The texts a figure drew, checked as its reader sees them: no text on
// another, none past the figure's edges.
#pragma once

#include <string>
#include <vector>

#include "quicklook/figure_text.hpp"

namespace sohc::quicklook {

// A line for every pair of texts whose boxes intersect and for every text
// that leaves the `width` by `height` figure; none when all is well.
std::vector<std::string> text_faults(const std::vector<text_box>& boxes, double width,
                                     double height);

}  // namespace sohc::quicklook
