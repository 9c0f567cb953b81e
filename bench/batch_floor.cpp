// The floor of a batch: one process that loads the library once and makes
// the floor of a run (see floor_sequence.hpp) in each directory of its
// arguments in turn. No isolation, no formatting, no statistics.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "floor_sequence.hpp"

int main(int argc, char** argv) {
  const int start = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (int k = 1; k < argc; ++k) {
    if (::fchdir(start) != 0 || ::chdir(argv[k]) != 0) return EXIT_FAILURE;
    sohc::bench::floor_run_in_working_directory();
  }
  return EXIT_SUCCESS;
}
