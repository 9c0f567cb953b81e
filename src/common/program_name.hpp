// The name that begins the program's own diagnostics ("sohc_stats: cannot
// write ..."): each program of the project sets its own at start.
#pragma once

namespace sohc {

const char* program_name();
void set_program_name(const char* name);

}  // namespace sohc
