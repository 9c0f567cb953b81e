// The reader program's work, from its request to its end.
#pragma once

namespace sohc {

// Takes the request on the command descriptor, maps the shared memory,
// prepares the libraries, confines the process, reports that it is ready,
// then reads the dataset in the working directory and reports each step
// (reader_protocol.hpp). A kept reader closes a dataset it has read wholly
// and waits for the next run's directory; after a failure no run follows.
// Returns the program's exit status; it returns only when there is nothing
// more to do.
int serve_reads();

}  // namespace sohc
