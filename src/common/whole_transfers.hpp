// Reading and writing a whole block on a descriptor (a pipe, mostly),
// across short transfers and interrupted calls.
#pragma once

#include <cstddef>

namespace sohc {

// Reads exactly `size` bytes; false at the end of the input or on an error.
bool read_exactly(int descriptor, void* into, std::size_t size);

// Writes all `size` bytes; false on an error (errno tells which).
bool write_all(int descriptor, const void* from, std::size_t size);

}  // namespace sohc
