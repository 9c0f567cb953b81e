// A PNG encoder for the figure: cairo's own PNG writer compresses at
// libpng's default level, which makes encoding the figure several times
// slower than reading and drawing it (bench/compare_quicklook.sh). This one
// writes the same pixels as 8-bit RGB with zlib at its fastest level.
#pragma once

#include <cairo.h>

#include "output/output_file.hpp"

namespace sohc::quicklook {

// Writes the RGB24 image surface `image` to `file` as a PNG; false when it
// cannot be compressed (a failed write ends the process, as `file` does).
bool write_png(cairo_surface_t* image, output_file& file);

}  // namespace sohc::quicklook
