// Writes a smaller copy of a PNG figure, smoothed as it is scaled down (so
// it also compresses better): the copy of the sample's figure that the
// README shows.
//
// Usage: make_thumbnail INPUT.png OUTPUT.png FACTOR   (FACTOR < 1, e.g. 0.5)
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_thumbnail INPUT.png OUTPUT.png FACTOR\n");
    return 2;
  }
  const double factor = std::strtod(argv[3], nullptr);
  cairo_surface_t* input = cairo_image_surface_create_from_png(argv[1]);
  if (cairo_surface_status(input) != CAIRO_STATUS_SUCCESS || !(factor > 0 && factor <= 1)) {
    std::fprintf(stderr, "make_thumbnail: cannot read %s, or a bad factor\n", argv[1]);
    return 1;
  }
  const int width = static_cast<int>(std::lround(cairo_image_surface_get_width(input) * factor));
  const int height = static_cast<int>(std::lround(cairo_image_surface_get_height(input) * factor));
  cairo_surface_t* output = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cairo = cairo_create(output);
  cairo_scale(cairo, factor, factor);
  cairo_set_source_surface(cairo, input, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_GOOD);
  cairo_paint(cairo);
  cairo_destroy(cairo);
  const bool written = cairo_surface_write_to_png(output, argv[2]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(output);
  cairo_surface_destroy(input);
  return written ? 0 : 1;
}
