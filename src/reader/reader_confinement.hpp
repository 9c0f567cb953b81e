// What the reader process may still do once it is confined: open files
// read-only, read, seek, stat and map them, load the library's compression
// plugins, allocate memory, write its reports to one descriptor, and end.
#pragma once

namespace sohc {

// Confines the calling process for good: no file may grow and no process
// may start (resource limits, which need no filter), and every system call
// outside the allowlist fails with EPERM without running (a seccomp
// filter). Writes are allowed on `report_descriptor` only. Returns whether
// the filter is in force: where it cannot be loaded (under valgrind, or a
// kernel or container without seccomp) the limits still hold.
bool confine_reader_process(int report_descriptor);

}  // namespace sohc
