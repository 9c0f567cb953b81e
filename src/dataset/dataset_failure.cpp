/*
 * Turns the netCDF status of a failed open, lookup or read into one line of text, which the
 * reporting call passes to end_with under the dataset_failure exit status.
 */
#include "dataset/dataset_failure.hpp"

#include <netcdf.h>

#include "common/diagnostic.hpp"

namespace sohc {

// Only the open line uses path and only the lookup line uses dataset_id; a read failure names
// neither.
std::string dataset_failure_line(dataset_step step, int status, const char* path, int dataset_id) {
  const std::string text = nc_strerror(status);
  switch (step) {
    case dataset_step::open:
      return "ncopen: filename " + quoted(path) + ": " + text;
    case dataset_step::lookup:
      return "ncvarid: ncid " + std::to_string(dataset_id) + ": " + text;
    // Leaves the switch for the final return, which also gives any value outside the enum a line.
    case dataset_step::read:
      break;
  }
  return "NCVGT: : " + text;
}

void report_dataset_failure(dataset_step step, int status, const char* path, int dataset_id) {
  end_with(exit_status::dataset_failure, dataset_failure_line(step, status, path, dataset_id));
}

}  // namespace sohc
