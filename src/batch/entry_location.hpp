// Where a batch's entry has its dataset, and where its outputs go. An entry
// is a directory holding the dataset under the batch's dataset name (as
// sohc_stats finds it), or a dataset file itself, read in place in its own
// directory. Every part of the batch that reaches an entry's files (the
// worker, the stamps, a resumption) finds them here.
#pragma once

#include <cstdint>
#include <string>

#include "fields/reading_choice.hpp"

namespace sohc::batch {

enum class entry_kind : std::uint32_t { directory, dataset_file };

struct entry_location {
  entry_kind kind;
  std::string directory;  // the run reads in it (relative to the batch's start)
  std::string dataset;    // the dataset's name in it
};

// The entry's location as the file system shows it now, from the
// directory `start`: a regular file (through links) is a dataset file,
// anything else a directory (entered, or refused, as sohc_stats would be
// there).
entry_location location_of(int start, const std::string& entry, const std::string& dataset);
// The location of an entry of a kind already told.
entry_location location_as(entry_kind kind, const std::string& entry, const std::string& dataset);

// The path of the entry's dataset, from `start`.
std::string dataset_path(const entry_location& location);

// `reading` with the entry's own dataset.
reading_choice reading_at(const reading_choice& reading, const entry_location& location);

// The place of the entry's outputs under an outputs directory, relative to
// it ("" for "."), one directory an entry's files go in:
// - its components as written ("run01/2003-05" for "./run01//2003-05/"),
//   an absolute entry's under a first component "%2F";
// - "%" written "%25", and ".." or a component that is the name of an
//   output (fort.91 ... fort.94, data, sohc_all_quicklook.png) with its
//   first byte written %XX ("%2E.", "%66ort.91"),
// so that the place tells the entry's text, no place lies inside another
// entry's outputs, and none leaves the outputs directory.
std::string output_place_of(const std::string& entry);

}  // namespace sohc::batch
