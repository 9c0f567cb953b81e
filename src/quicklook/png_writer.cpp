// The PNG format, as it is published: the 8-byte signature,
// then chunks (a 4-byte big-endian length, a 4-byte type, the data, and a
// CRC-32 of type and data): IHDR (width, height, bit depth 8, colour type 2
// = RGB, compression 0, filter method 0, no interlace), IDAT holding the
// zlib stream of all rows, each row preceded by its filter type, and an
// empty IEND. Every row uses filter 1 (Sub: each byte minus the byte of the
// pixel to its left), which turns the figure's flat areas into runs of
// zeros, cheap to compress at zlib's fastest level.
#include "quicklook/png_writer.hpp"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/grid.hpp"
#include "common/program_name.hpp"

namespace sohc::quicklook {
namespace {

constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char filter_sub = 1;
constexpr std::size_t bytes_per_pixel = 3;
constexpr std::size_t idat_bytes = std::size_t{1} << 17;

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(value >> shift));
}

void write_chunk(output_file& file, const char (&type)[5], const unsigned char* data,
                 std::size_t size) {
  std::vector<unsigned char> head;
  put_u32(head, static_cast<std::uint32_t>(size));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // (zlib takes a null buffer as a request for the initial value.)
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  file.write(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
  file.write(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<unsigned char> tail;
  put_u32(tail, static_cast<std::uint32_t>(crc));
  file.write(std::string_view(reinterpret_cast<const char*>(tail.data()), tail.size()));
}

[[noreturn]] void compression_failed() {
  std::fprintf(stderr, "%s: cannot compress the figure\n", program_name());
  std::exit(output_failure_status);
}

}  // namespace

void write_png(cairo_surface_t* image, output_file& file) {
  cairo_surface_flush(image);
  const auto width = static_cast<std::size_t>(cairo_image_surface_get_width(image));
  const auto height = static_cast<std::size_t>(cairo_image_surface_get_height(image));
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(image));
  const unsigned char* pixels = cairo_image_surface_get_data(image);

  file.write(std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
  std::vector<unsigned char> header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  write_chunk(file, "IHDR", header.data(), header.size());

  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) compression_failed();
  std::vector<unsigned char> row(1 + width * bytes_per_pixel);
  std::vector<unsigned char> compressed(idat_bytes);
  stream.next_out = compressed.data();
  stream.avail_out = static_cast<uInt>(compressed.size());
  const auto flush_full_chunk = [&] {
    if (stream.avail_out == 0) {
      write_chunk(file, "IDAT", compressed.data(), compressed.size());
      stream.next_out = compressed.data();
      stream.avail_out = static_cast<uInt>(compressed.size());
    }
  };
  for (std::size_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    if (!last) {
      // cairo keeps each pixel as a native 32-bit word 0x00RRGGBB.
      const unsigned char* source = pixels + y * stride;
      row[0] = filter_sub;
      unsigned char previous[3] = {0, 0, 0};
      for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t word = 0;
        std::memcpy(&word, source + 4 * x, sizeof word);
        const unsigned char rgb[3] = {static_cast<unsigned char>(word >> 16),
                                      static_cast<unsigned char>(word >> 8),
                                      static_cast<unsigned char>(word)};
        for (std::size_t c = 0; c < 3; ++c) {
          row[1 + 3 * x + c] = static_cast<unsigned char>(rgb[c] - previous[c]);
          previous[c] = rgb[c];
        }
      }
      stream.next_in = row.data();
      stream.avail_in = static_cast<uInt>(row.size());
    }
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) compression_failed();
      flush_full_chunk();
    } while (stream.avail_in > 0 || (last && status != Z_STREAM_END));
  }
  const std::size_t rest = compressed.size() - stream.avail_out;
  if (rest > 0) write_chunk(file, "IDAT", compressed.data(), rest);
  deflateEnd(&stream);
  write_chunk(file, "IEND", nullptr, 0);
}

}  // namespace sohc::quicklook
