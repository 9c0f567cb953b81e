/*
 * Gives steady time less the overlong gaps between calls.
 */
#include "common/running_clock.hpp"

namespace sohc {

running_clock::time_point running_clock::now() {
  const time_point look = steady::now();
  const duration gap = look - last_look_;
  // A gap of 5 s adds 4.75 s to stopped_.
  if (gap > longest_wait + slack) stopped_ += gap - longest_wait;
  last_look_ = look;
  return look - stopped_;
}

}  // namespace sohc
