// The directory a batch writes an entry's outputs in when they go under an
// outputs directory (--outputs): made as needed, below the outputs
// directory only.
#pragma once

#include <string>

namespace sohc::batch {

// Enters the directory `place` (entry_location.hpp's output_place_of)
// under `outputs` (from the directory `start`), making it and its data
// directory as needed. Every directory below `outputs` is made or opened
// without following a link, so that nothing planted there leads a run's
// outputs anywhere else. Throws run_failure (an output failure) naming the
// directory it could not make or enter.
void enter_output_place(int start, const std::string& outputs, const std::string& place);

// Makes the outputs directory and the directories it is in, as needed (a
// link on the way followed: the path is the user's own); a failure ends
// the process with its line, status 2.
void make_outputs_directory(const std::string& outputs);

}  // namespace sohc::batch
