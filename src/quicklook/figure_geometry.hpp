// Places on a figure, in device units (pixels of a PNG, points of a PDF or
// SVG), y growing downwards as cairo's does.
#pragma once

namespace sohc::quicklook {

struct box {
  double x, y, width, height;

  double right() const { return x + width; }
  double bottom() const { return y + height; }
};

struct point {
  double x, y;
};

// Whether two boxes share any area (touching edges do not).
inline bool intersect(const box& a, const box& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace sohc::quicklook
