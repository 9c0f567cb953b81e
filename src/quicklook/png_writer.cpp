// The PNG format, as it is published: the 8-byte signature, then chunks (a
// 4-byte big-endian length, a 4-byte type, the data, and a CRC-32 of type
// and data): IHDR (width, height, bit depth 8, colour type 2 = RGB,
// compression 0, filter method 0, no interlace), IDAT holding one zlib
// stream of all rows, each row preceded by its filter type, and an empty
// IEND. Every row uses filter 2 (Up: each byte minus the byte above it): the
// maps repeat each row `scale` times, so most filtered rows are zeros, which
// zlib's fastest level compresses at once.
//
// The rows are compressed in two halves side by side, as parallel gzip
// does: the first half as raw deflate ending in a sync flush (byte-aligned,
// not final), the second ending the stream; after the two-byte zlib header
// they simply follow each other, and the Adler-32 of the whole is combined
// from the halves'. The Up filter of the second half's first row reads the
// row above from the image, so the halves need nothing from each other.
#include "quicklook/png_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "common/memory_mapping.hpp"

namespace sohc::quicklook {
namespace {

constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<unsigned char, 2> zlib_header = {0x78, 0x01};  // deflate, 32 KiB, fastest
constexpr unsigned char filter_up = 2;
constexpr std::size_t bytes_per_pixel = 3;
constexpr std::size_t idat_bytes = std::size_t{1} << 17;
constexpr int raw_deflate_window_bits = -15;
constexpr int memory_level = 8;
// A chunk's length, type and CRC around its data; IHDR's data.
constexpr std::size_t chunk_framing = 12;
constexpr std::size_t ihdr_bytes = 13;

std::string u32_bytes(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

void put_chunk(std::string& png, const char (&type)[5], const unsigned char* data,
               std::size_t size) {
  std::vector<unsigned char> head;
  put_u32(head, static_cast<std::uint32_t>(size));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // (zlib takes a null buffer as a request for the initial value.)
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  png.append(reinterpret_cast<const char*>(head.data()), head.size());
  png.append(reinterpret_cast<const char*>(data), size);
  std::vector<unsigned char> tail;
  put_u32(tail, static_cast<std::uint32_t>(crc));
  png.append(reinterpret_cast<const char*>(tail.data()), tail.size());
}

struct image_rows {
  const unsigned char* pixels;
  std::size_t width, height, stride;

  // Row y as RGB bytes; the row above the first is zeros.
  void rgb(std::size_t y, std::vector<unsigned char>& into) const {
    if (y == static_cast<std::size_t>(-1)) {
      std::fill(into.begin(), into.end(), 0);
      return;
    }
    // cairo keeps each pixel as a native 32-bit word 0x00RRGGBB.
    const unsigned char* source = pixels + y * stride;
    for (std::size_t x = 0; x < width; ++x) {
      std::uint32_t word = 0;
      std::memcpy(&word, source + 4 * x, sizeof word);
      into[3 * x] = static_cast<unsigned char>(word >> 16);
      into[3 * x + 1] = static_cast<unsigned char>(word >> 8);
      into[3 * x + 2] = static_cast<unsigned char>(word);
    }
  }
};

// One half of the rows, filtered and deflated straight into memory mapped
// once for the most deflate can make of them: no copy and no growing
// buffer, whose every new page is a fault.
struct compressed_half {
  std::optional<memory_mapping> memory;
  std::size_t size = 0;
  uLong adler = adler32(0, nullptr, 0);
  std::size_t raw_length = 0;
  bool ok = true;

  std::span<const unsigned char> bytes() const {
    return {static_cast<const unsigned char*>(memory->data()), size};
  }
};

// Whether the half's deflate stream ends the image's or the other half follows it.
enum class stream_end { other_half_follows, last_half };

// Room for what a sync flush or the final block adds beyond deflateBound.
constexpr std::size_t flush_room = 64;

void compress_rows(const image_rows& image, std::size_t first, std::size_t end,
                   stream_end stream_ends, compressed_half& half) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, raw_deflate_window_bits, memory_level,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    half.ok = false;
    return;
  }
  std::vector<unsigned char> above(image.width * bytes_per_pixel);
  std::vector<unsigned char> current(above.size());
  std::vector<unsigned char> row(1 + above.size());
  const uLong capacity =
      deflateBound(&stream, static_cast<uLong>((end - first) * row.size())) + flush_room;
  half.memory = memory_mapping::private_zeroed(capacity);
  half.ok = half.memory.has_value();
  if (half.ok) {
    stream.next_out = static_cast<Bytef*>(half.memory->data());
    stream.avail_out = static_cast<uInt>(capacity);
  }
  image.rgb(first - 1, above);
  for (std::size_t y = first; y <= end && half.ok; ++y) {
    const bool done = y == end;
    if (!done) {
      image.rgb(y, current);
      row[0] = filter_up;
      for (std::size_t k = 0; k < current.size(); ++k) {
        row[1 + k] = static_cast<unsigned char>(current[k] - above[k]);
      }
      above.swap(current);
      half.adler = adler32(half.adler, row.data(), static_cast<uInt>(row.size()));
      half.raw_length += row.size();
      stream.next_in = row.data();
      stream.avail_in = static_cast<uInt>(row.size());
    }
    const int flush =
        done ? (stream_ends == stream_end::last_half ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
    const int status = deflate(&stream, flush);
    // The room is enough for all of it: input left over or an unfinished
    // stream means it was not, and the half is lost rather than cut.
    if (status == Z_STREAM_ERROR || stream.avail_in != 0 || stream.avail_out == 0) half.ok = false;
    if (done && stream_ends == stream_end::last_half && status != Z_STREAM_END) half.ok = false;
  }
  if (half.ok) half.size = capacity - stream.avail_out;
  deflateEnd(&stream);
}

// Appends the IDAT chunks of `stream`, given as the pieces it is made of,
// cut into chunks of idat_bytes: each chunk's data may span pieces.
void put_idat_chunks(std::string& png, const std::vector<std::span<const unsigned char>>& stream) {
  constexpr std::array<char, 4> type = {'I', 'D', 'A', 'T'};
  std::size_t total = 0;
  for (const auto piece : stream) total += piece.size();
  std::size_t piece = 0;
  std::size_t offset = 0;
  for (std::size_t at = 0; at < total; at += idat_bytes) {
    const std::size_t length = std::min(idat_bytes, total - at);
    png += u32_bytes(static_cast<std::uint32_t>(length));
    png.append(type.data(), type.size());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), type.size());
    for (std::size_t left = length; left > 0;) {
      while (offset == stream[piece].size()) {
        ++piece;
        offset = 0;
      }
      const std::size_t taken = std::min(left, stream[piece].size() - offset);
      const unsigned char* data = stream[piece].data() + offset;
      crc = crc32(crc, data, static_cast<uInt>(taken));
      png.append(reinterpret_cast<const char*>(data), taken);
      offset += taken;
      left -= taken;
    }
    png += u32_bytes(static_cast<std::uint32_t>(crc));
  }
}

}  // namespace

std::optional<std::string> encode_png(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const image_rows rows{cairo_image_surface_get_data(image),
                        static_cast<std::size_t>(cairo_image_surface_get_width(image)),
                        static_cast<std::size_t>(cairo_image_surface_get_height(image)),
                        static_cast<std::size_t>(cairo_image_surface_get_stride(image))};

  const std::size_t middle = rows.height / 2;
  compressed_half upper;
  compressed_half lower;
  std::thread upper_worker(
      [&] { compress_rows(rows, 0, middle, stream_end::other_half_follows, upper); });
  compress_rows(rows, middle, rows.height, stream_end::last_half, lower);
  upper_worker.join();
  if (!upper.ok || !lower.ok) return std::nullopt;

  const std::string adler = u32_bytes(static_cast<std::uint32_t>(
      adler32_combine(upper.adler, lower.adler, static_cast<z_off_t>(lower.raw_length))));
  const std::vector<std::span<const unsigned char>> stream = {
      zlib_header,
      upper.bytes(),
      lower.bytes(),
      {reinterpret_cast<const unsigned char*>(adler.data()), adler.size()}};
  std::size_t stream_size = 0;
  for (const auto piece : stream) stream_size += piece.size();
  const std::size_t chunks = (stream_size + idat_bytes - 1) / idat_bytes;

  std::string png;
  // Reserved whole: the file is built once, never moved as it grows.
  png.reserve(signature.size() + (chunk_framing + ihdr_bytes) + chunks * chunk_framing +
              stream_size + chunk_framing);
  png.append(reinterpret_cast<const char*>(signature.data()), signature.size());
  std::vector<unsigned char> header;
  put_u32(header, static_cast<std::uint32_t>(rows.width));
  put_u32(header, static_cast<std::uint32_t>(rows.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  put_chunk(png, "IHDR", header.data(), header.size());
  put_idat_chunks(png, stream);
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace sohc::quicklook
