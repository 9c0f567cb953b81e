// sohc_stats: dumps and statistics of the four fields of "sohc_all.nc".
// Arguments are accepted and ignored.
#include "app/run_sequence.hpp"

int main(int /*argc*/, char** /*argv*/) {
  sohc::run_sequence();
}
