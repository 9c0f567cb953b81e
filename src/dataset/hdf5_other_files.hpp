// Whether an HDF5-based dataset would make the library read other files,
// or nests its groups deeper than the library opens them in good time.
#pragma once

#include <cstddef>

namespace sohc {

enum class hdf5_verdict {
  sound,              // nothing below refused, or not an HDF5 file at all
  names_other_files,  // an external link, a link of a user-defined class,
                      // external raw storage or a virtual dataset
  nested_too_deep,    // a group more than deepest_group_depth groups down
};

// No netCDF writer nests groups more than a handful deep, while the library
// opens a file in a time that grows with the square of its depth (about
// 1.5 s at this depth, 45 s at 20,000): a deeper file is refused rather
// than left to spend the reader's CPU-time bound.
inline constexpr std::size_t deepest_group_depth = 4096;

struct hdf5_survey {
  hdf5_verdict verdict = hdf5_verdict::sound;
  // What the walk cost, for the tests that hold it linear: the objects it
  // opened below the root, and the links the library resolved to open them
  // (one per object when each is opened from its parent group).
  std::size_t objects_opened = 0;
  std::size_t links_resolved = 0;
};

// The survey of the HDF5 file at `path`: every object that hard links
// reach, each once whatever links lead to it. No netCDF writer makes any
// of the things refused. `sound` also when the file cannot be opened as
// HDF5: the netCDF library then says why.
hdf5_survey survey_hdf5_file(const char* path);

}  // namespace sohc
