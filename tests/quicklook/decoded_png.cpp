/*
 * Loads a PNG into a cairo surface and reads single pixels back from it. Check ok() before at(),
 * which needs a decoded surface and a point inside it.
 */
#include "decoded_png.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sohc::quicklook {

rgb decoded_png::at(const point& p) const {
  cairo_surface_t* s = surface.get();
  const unsigned char* data = cairo_image_surface_get_data(s);
  const auto x = static_cast<int>(std::floor(p.x));
  const auto y = static_cast<int>(std::floor(p.y));
  // Each pixel is a native-endian 32-bit word, so 0x00FF8040 gives red 255, green 128, blue 64.
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, data + y * cairo_image_surface_get_stride(s) + x * 4, 4);
  return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
          static_cast<std::uint8_t>(pixel)};
}

decoded_png decode(const std::filesystem::path& path) {
  decoded_png png;
  png.surface.reset(cairo_image_surface_create_from_png(path.c_str()));
  return png;
}

}  // namespace sohc::quicklook
