// The test build's reader checkpoint: the reader ends by a trap at the
// point that SOHC_TEST_READER_DEATH names, as a reader that crashes inside
// the library would, to show what the run does when its reader dies.
#include <cstdlib>
#include <cstring>

#include "reader/reader_checkpoint.hpp"

namespace sohc {

void reader_checkpoint(const char* point) {
  const char* asked = std::getenv("SOHC_TEST_READER_DEATH");
  if (asked != nullptr && std::strcmp(asked, point) == 0) __builtin_trap();
}

}  // namespace sohc
