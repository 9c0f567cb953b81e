// A mistake in how the batch was called: one line for the user, status 2.
#pragma once

#include <stdexcept>

namespace sohc::batch {

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace sohc::batch
