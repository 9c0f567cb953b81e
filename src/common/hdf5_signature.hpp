// Whether a dataset is HDF5-based (netCDF-4).
#pragma once

namespace sohc {

// Whether the file at `path` bears the HDF5 signature at its start or at
// one of the offsets where a user block may push it (512, 1024, ...).
// Opened without blocking, and only a regular file is read.
bool looks_like_hdf5(const char* path);

}  // namespace sohc
