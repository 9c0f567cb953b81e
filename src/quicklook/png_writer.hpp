// A PNG encoder for the figure: cairo's own PNG writer compresses at
// libpng's default level, which makes encoding the figure several times
// slower than reading and drawing it (bench/compare_quicklook.sh). This one
// writes the same pixels as 8-bit RGB with zlib at its fastest level.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>

namespace sohc::quicklook {

// The RGB24 image surface `image` as the bytes of a PNG file; nothing when
// it cannot be compressed.
std::optional<std::string> encode_png(cairo_surface_t* image);

}  // namespace sohc::quicklook
