/*
 * Replays single-byte replacements in memory, in listed order, comparing each old byte before
 * overwriting it.
 */
#include "byte_patch.hpp"

#include <cstddef>
#include <sstream>
#include <stdexcept>

namespace sohc::testing {

std::string apply_byte_patch(std::string intact, const std::string& changes) {
  std::istringstream lines(changes);
  std::size_t offset = 0;
  unsigned old_byte = 0;
  unsigned new_byte = 0;
  // Without std::dec the next offset would be read as hexadecimal, 10 as 16.
  while (lines >> offset >> std::hex >> old_byte >> new_byte >> std::dec) {
    // The cast keeps bytes from 0x80 up from comparing as negative.
    if (offset >= intact.size() || static_cast<unsigned char>(intact[offset]) != old_byte) {
      throw std::runtime_error("the change at " + std::to_string(offset) +
                               " does not fit the file");
    }
    intact[offset] = static_cast<char>(new_byte);
  }
  return intact;
}

}  // namespace sohc::testing
