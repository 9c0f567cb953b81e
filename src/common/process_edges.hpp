// What every program of the project sets up before it creates any file: the
// standard streams held open, and the signals of failed writes ignored.
#pragma once

namespace sohc {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no output file can take one of them (a diagnostic for standard error must
// never land in a results file). Sets SIGPIPE and SIGXFSZ to be ignored, so
// that a write to a pipe without reader or beyond the file-size limit fails
// with EPIPE or EFBIG and is reported like any other failed write instead of
// killing the process without a word. Ends the process with the output
// failure status if /dev/null cannot be opened.
void secure_process_edges();

}  // namespace sohc
