// The one fixed sequence of a run: statistics file, dataset, the four dumps,
// the four statistics records, exit status 0. Every failure on the way ends
// the process where it happens.
#pragma once

namespace sohc {

[[noreturn]] void run_sequence();

}  // namespace sohc
