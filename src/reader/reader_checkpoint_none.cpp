// The programs' checkpoints: nothing happens at any of them.
#include "reader/reader_checkpoint.hpp"

namespace sohc {

void reader_checkpoint(const char* /*point*/) {}

}  // namespace sohc
