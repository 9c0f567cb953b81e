// A strict check of the header of a classic or 64-bit-offset netCDF file,
// made before the library opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sohc {

// False when the file starts like a classic ("CDF\1") or 64-bit-offset
// ("CDF\2") netCDF file but its header breaks the format: counts, name
// lengths, types, sizes or offsets that do not fit the file. True for every
// other file, and for files that cannot be read: those go to the library.
bool classic_header_is_sound(const char* path);

// The same check on the leading bytes of a file of `file_size` bytes. An
// answer that needs bytes beyond `leading` is false.
bool classic_header_is_sound(std::span<const std::uint8_t> leading, std::uint64_t file_size);

}  // namespace sohc
