// Whether an HDF5-based dataset would make the library read other files.
#pragma once

namespace sohc {

// Whether the HDF5 file at `path` holds something through which the
// library would read another file: an external link, a link of a
// user-defined class, a dataset whose raw data lies in external files, or
// a virtual dataset. No netCDF writer makes any of them. False also when
// the file cannot be opened as HDF5: the netCDF library then says why.
bool hdf5_names_other_files(const char* path);

}  // namespace sohc
