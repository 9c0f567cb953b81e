// Named points of the reader's work, and its bounds. The reader program
// links a piece that does nothing at the points and keeps the bounds; the
// tests' build links one that makes the reader die at a point, lowers a
// bound or notes that the program started, as the test's environment
// asks, to show what a run does then.
#pragma once

#include "reader_protocol/reader_limits.hpp"

namespace sohc {

// Points: "program_started" (in the reader program, before anything else),
// and in a run: "before_open_report", "after_field_1", "during_read_3",
// "after_last_read".
void reader_checkpoint(const char* point);

// The bounds of every run.
reader_limits reader_limits_in_force(const reader_limits& bounds);

}  // namespace sohc
