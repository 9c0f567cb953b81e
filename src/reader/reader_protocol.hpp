// What the reader and its owner say to each other (see common/messages.hpp
// for the framing): the reader reports dataset_opened, then variable_found
// and field_read for each field in order, each with a step_outcome, and
// after the last field finished; it stops at the first step that fails. A
// kept reader then waits for read_in_directory, whose payload is the next
// run's working directory.
#pragma once

#include <cstdint>

namespace sohc {

struct step_outcome {
  std::int32_t status;      // the library's status, NC_NOERR on success
  std::int32_t dataset_id;  // the open dataset's identifier
};

}  // namespace sohc
