// The tests' reader seams: the reader ends by a trap at the checkpoint that
// SOHC_TEST_READER_DEATH names, as a reader that crashes inside the library
// would; SOHC_TEST_READER_CPU_SECONDS and SOHC_TEST_READER_MEMORY_MIB lower
// its bounds, so that a test reaches them soon.
#include <cstdlib>
#include <cstring>

#include "reader_process/reader_seams.hpp"

namespace sohc {
namespace {

long long lowered(const char* variable, long long bound) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return bound;
  const long long value = std::atoll(text);
  return value > 0 && value < bound ? value : bound;
}

}  // namespace

void reader_checkpoint(const char* point) {
  const char* asked = std::getenv("SOHC_TEST_READER_DEATH");
  if (asked != nullptr && std::strcmp(asked, point) == 0) __builtin_trap();
}

reader_limits reader_limits_in_force(const reader_limits& bounds) {
  return {lowered("SOHC_TEST_READER_CPU_SECONDS", bounds.cpu_seconds),
          lowered("SOHC_TEST_READER_MEMORY_MIB", bounds.address_space_mib)};
}

}  // namespace sohc
