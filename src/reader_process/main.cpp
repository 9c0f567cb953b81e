// sohc_reader: the reader program of sohc_stats, sohc_quicklook and
// sohc_batch, which start it as reader_protocol.hpp says. It is the only
// program of the project that loads the netCDF and HDF5 libraries, and it
// reads each dataset in a process of the run's own, confined to that
// dataset.
#include <unistd.h>

#include "reader_process/reader_process.hpp"

int main(int argc, char** argv) {
  // Whatever happens, the process ends without the libraries' own exit
  // handlers: a process that writes no file has nothing to flush.
  _exit(sohc::serve_reads(argc, argv));
}
