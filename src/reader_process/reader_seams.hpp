// Named points of the reader's work, and its bounds. The reader program
// links a piece that does nothing at the points and keeps the bounds; the
// tests' build links one that makes the reader die at a point or lowers a
// bound, as the test's environment asks, to show what a run does then.
#pragma once

#include "reader_process/reader_limits.hpp"

namespace sohc {

// Points: "before_open_report", "after_field_1", "during_read_3",
// "after_last_read".
void reader_checkpoint(const char* point);

// The bounds the reader confines itself to.
reader_limits reader_limits_in_force(const reader_limits& bounds);

}  // namespace sohc
