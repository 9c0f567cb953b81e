/*
 * Checks each box against the figure's edges, then against the later boxes only, so a pair gives
 * one line and a text's edge fault comes before its overlaps.
 */
#include "text_overlap.hpp"

namespace sohc::quicklook {
namespace {

std::string described(const text_box& text) {
  return '"' + text.text + "\" at (" + std::to_string(text.area.x) + ", " +
         std::to_string(text.area.y) + ") " + std::to_string(text.area.width) + " x " +
         std::to_string(text.area.height);
}

}  // namespace

std::vector<std::string> text_faults(const std::vector<text_box>& boxes, double width,
                                     double height) {
  std::vector<std::string> faults;
  for (std::size_t a = 0; a < boxes.size(); ++a) {
    const box& area = boxes[a].area;
    // Touching an edge is allowed: with a width of 100, a right() of 100 passes and 100.5 is a
    // fault.
    if (area.x < 0 || area.y < 0 || area.right() > width || area.bottom() > height) {
      faults.push_back(described(boxes[a]) + " leaves the figure");
    }
    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
      if (intersect(area, boxes[b].area)) {
        faults.push_back(described(boxes[a]) + " meets " + described(boxes[b]));
      }
    }
  }
  return faults;
}

}  // namespace sohc::quicklook
