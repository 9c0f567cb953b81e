// The reader program's work, from its start to its end.
#pragma once

namespace sohc {

// Attaches the shared memory its one argument names, prepares the
// libraries, bounds itself and reports that it is ready on its owner's
// channel (reader_protocol.hpp); then serves each run its owner asks for in
// a process of the run's own, until the channel ends. Returns the
// program's exit status.
int serve_reads(int argc, char** argv);

}  // namespace sohc
