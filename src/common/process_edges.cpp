#include "common/process_edges.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "common/exit_status.hpp"

namespace sohc {
namespace {

constexpr int last_standard_descriptor = 2;

bool is_closed(int descriptor) {
  return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

void secure_process_edges() {
  // Descriptors are filled from the lowest free number up, so going upwards
  // each open lands on the descriptor that was found closed.
  for (int descriptor = 0; descriptor <= last_standard_descriptor; ++descriptor) {
    if (!is_closed(descriptor)) continue;
    if (::open("/dev/null", O_RDWR) != descriptor) std::_Exit(code_of(exit_status::output_failure));
  }
  // Dispositions, not handlers: the failed write itself carries the error.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace sohc
