/*
 * Turns a failed dataset step into one line on stderr and ends the process, so control never
 * returns to the caller.
 */
#include "io/dataset_failure.hpp"

#include <netcdf.h>

#include <cstdio>
#include <cstdlib>

#include "common/grid.hpp"

namespace sohc {

void report_dataset_failure(dataset_step step, int status, const char* path, int dataset_id) {
  const char* text = nc_strerror(status);
  switch (step) {
    case dataset_step::open:
      std::fprintf(stderr, "ncopen: filename \"%s\": %s\n", path, text);
      break;
    case dataset_step::lookup:
      std::fprintf(stderr, "ncvarid: ncid %d: %s\n", dataset_id, text);
      break;
    case dataset_step::read:
      // A read has no detail to name, so the middle part stays empty between its colons.
      std::fprintf(stderr, "NCVGT: : %s\n", text);
      break;
  }
  std::fflush(stderr);
  // The ordinary exit, so that the process's normal end handling runs.
  std::exit(dataset_failure_status);
}

}  // namespace sohc
