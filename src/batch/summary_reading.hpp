// An earlier batch's summary, read back to resume a batch: which
// directories it ran to success, with what dataset.
#pragma once

#include <map>
#include <string>

#include "batch/dataset_stamp.hpp"

namespace sohc::batch {

// A directory that the earlier batch ran to success: its rows as they were
// written, and the stamp of the dataset it read.
struct earlier_success {
  std::string rows;
  dataset_stamp stamp;
};

// The directories (by their names as the summary shows them) of the
// summary at `path` whose every row says the run
// succeeded and names the dataset's stamp. A summary that is not there
// holds none. Throws usage_error naming the file and line when the file
// cannot be read or is not a summary of this version.
std::map<std::string, earlier_success> read_earlier_successes(const std::string& path);

}  // namespace sohc::batch
