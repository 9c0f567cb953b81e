// Named points of the reader's work. The programs link a piece that does
// nothing there; the tests' build of sohc_stats links one that can make the
// reader die at a point of the test's choosing, to show what a run does
// when its reader dies.
#pragma once

namespace sohc {

// Points: "before_open_report", "after_field_1", "during_read_3",
// "after_last_read".
void reader_checkpoint(const char* point);

}  // namespace sohc
