// The tests' reader seams: the reader ends by a trap at the checkpoint that
// SOHC_TEST_READER_DEATH names, as a reader that crashes inside the library
// would; it spends a second of running time (or the seconds
// SOHC_TEST_READER_PAUSE_SECONDS says) at the checkpoint that
// SOHC_TEST_READER_PAUSE names, as a slow read would; SOHC_TEST_READER_CPU_SECONDS,
// SOHC_TEST_READER_MEMORY_MIB and SOHC_TEST_READER_WALL_SECONDS lower its bounds, so that a test
// reaches them soon; each start of the program adds a line to the file that SOHC_TEST_READER_STARTS
// names, so that a test can count them.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "reader_process/reader_seams.hpp"

namespace sohc {
namespace {

std::int64_t lowered(const char* variable, std::int64_t bound) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return bound;
  const long long value = std::atoll(text);
  return value > 0 && value < bound ? value : bound;
}

void note_start() {
  const char* file = std::getenv("SOHC_TEST_READER_STARTS");
  if (file == nullptr) return;
  const int descriptor = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (descriptor < 0) return;
  // One write of one line: starts side by side never mix their lines.
  if (::write(descriptor, "started\n", 8) != 8) std::abort();
  ::close(descriptor);
}

// Busy for the pause by the steady clock (a confined run may not sleep):
// a stop of the process lets the pause pass while it is stopped.
void spend_the_pause() {
  const char* asked = std::getenv("SOHC_TEST_READER_PAUSE_SECONDS");
  const long long seconds = asked == nullptr ? 1 : std::atoll(asked);
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 1);
  while (std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

void reader_checkpoint(const char* point) {
  if (std::strcmp(point, "program_started") == 0) note_start();
  const char* asked = std::getenv("SOHC_TEST_READER_DEATH");
  if (asked != nullptr && std::strcmp(asked, point) == 0) __builtin_trap();
  const char* pause = std::getenv("SOHC_TEST_READER_PAUSE");
  if (pause != nullptr && std::strcmp(pause, point) == 0) spend_the_pause();
}

reader_limits reader_limits_in_force(const reader_limits& bounds) {
  return {.cpu_seconds = lowered("SOHC_TEST_READER_CPU_SECONDS", bounds.cpu_seconds),
          .address_space_mib = lowered("SOHC_TEST_READER_MEMORY_MIB", bounds.address_space_mib),
          .wall_seconds = lowered("SOHC_TEST_READER_WALL_SECONDS", bounds.wall_seconds)};
}

}  // namespace sohc
