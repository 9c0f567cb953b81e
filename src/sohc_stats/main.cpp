// sohc_stats: dumps and statistics of the four fields of "sohc_all.nc".
// Arguments are accepted and ignored.
#include "common/process_edges.hpp"
#include "run_sequence/run_sequence.hpp"

int main(int /*argc*/, char** /*argv*/) {
  sohc::secure_process_edges();
  sohc::run_sequence();
}
