// What a resumed batch keeps of the summary an earlier batch left: the
// rows of every directory it shows run to success on the dataset that is
// there now, as long as they are rows this version writes.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_run.hpp"

namespace sohc::batch {

struct kept_rows {
  std::map<std::size_t, std::string> rows;  // by the directory's place in the list
  // One line for each directory that the summary shows run to success but
  // that runs again because its rows are not as this version writes them.
  std::vector<std::string> run_again;
};

// Nothing unless the request resumes. Throws usage_error when the summary
// cannot be read or is not one of this version.
kept_rows rows_to_keep(const batch_request& request);

}  // namespace sohc::batch
