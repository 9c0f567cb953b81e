// A strict check of the header of a classic-family netCDF file (classic,
// 64-bit offset, 64-bit data), made before the library opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sohc {

enum class header_verdict {
  sound,      // not a classic-family file, or one whose header fits the file
  damaged,    // the header breaks the format or is itself cut short
  truncated,  // the header is whole, but the file ends before its data does
};

// The verdict on the file at `path`. Files that cannot be read, and files
// that do not start like a classic-family file, are `sound`: the library
// reports on those.
header_verdict check_classic_header(const char* path);

// The header is read in blocks of this size, however long it is.
inline constexpr std::size_t header_block_bytes = std::size_t{64} * 1024;

// The same check on the leading bytes of a file of `file_size` bytes, read
// in blocks of `block_bytes`. An answer that needs bytes beyond `leading`
// is `damaged`.
header_verdict check_classic_header(std::span<const std::uint8_t> leading, std::uint64_t file_size,
                                    std::size_t block_bytes = header_block_bytes);

}  // namespace sohc
