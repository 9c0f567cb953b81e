/*
 * Searches a regular file for the eight signature bytes; a file that cannot be opened or read
 * counts as not HDF5.
 */
#include "common/hdf5_signature.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace sohc {

bool looks_like_hdf5(const char* path) {
  static constexpr std::array<char, 8> signature = {'\x89', 'H',  'D',    'F',
                                                    '\r',   '\n', '\x1a', '\n'};
  constexpr off_t first_user_block = 512;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  bool found = false;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    // Offsets run 0, 512, 1024, 2048; a 519-byte file is tested only at 0, since 512 + 8 exceeds
    // it.
    for (off_t offset = 0; !found && offset + 8 <= status.st_size;
         offset = offset == 0 ? first_user_block : offset * 2) {
      std::array<char, 8> bytes{};
      found = ::pread(descriptor, bytes.data(), bytes.size(), offset) == 8 && bytes == signature;
    }
  }
  ::close(descriptor);
  return found;
}

}  // namespace sohc
