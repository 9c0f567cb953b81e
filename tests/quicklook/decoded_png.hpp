// A figure's PNG decoded back (cairo reads PNG through libpng), its pixels
// looked up at the device points the program's layout names.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <memory>

#include "quicklook/colour_map.hpp"
#include "quicklook/figure_layout.hpp"

namespace sohc::quicklook {

struct decoded_png {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr,
                                                                             cairo_surface_destroy};
  bool ok() const { return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface.get()); }
  int height() const { return cairo_image_surface_get_height(surface.get()); }
  // The pixel that holds device point `p`.
  rgb at(const point& p) const;
};

decoded_png decode(const std::filesystem::path& path);

}  // namespace sohc::quicklook
