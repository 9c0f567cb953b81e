// sohc_stats: dumps and statistics of the four fields of "sohc_all.nc".
// Arguments are accepted and ignored.
#include "app/run_sequence.hpp"
#include "common/grid.hpp"
#include "common/process_edges.hpp"

int main(int /*argc*/, char** /*argv*/) {
  sohc::secure_process_edges(sohc::output_failure_status);
  sohc::run_sequence();
}
