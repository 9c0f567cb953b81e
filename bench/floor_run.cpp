// The floor of one sohc_stats run (see floor_sequence.hpp).
#include "floor_sequence.hpp"

int main() {
  return sohc::bench::floor_run_in_working_directory();
}
