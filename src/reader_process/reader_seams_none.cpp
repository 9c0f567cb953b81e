// The reader program's seams: nothing happens at a checkpoint, and the
// bounds are the reader's own.
#include "reader_process/reader_seams.hpp"

namespace sohc {

void reader_checkpoint(const char* /*point*/) {}

reader_limits reader_limits_in_force(const reader_limits& bounds) {
  return bounds;
}

}  // namespace sohc
