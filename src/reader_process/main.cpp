// sohc_reader: the reader process of sohc_stats, sohc_quicklook and
// sohc_batch, which start it with the descriptors of reader_protocol.hpp.
// It is the only program of the project that loads the netCDF and HDF5
// libraries, and reads the dataset only once it has confined itself.
#include <unistd.h>

#include "reader_process/reader_process.hpp"

int main() {
  // Whatever happens, the process ends without the libraries' own exit
  // handlers: a process that writes no file has nothing to flush.
  _exit(sohc::serve_reads());
}
