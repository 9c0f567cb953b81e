// Where the reader program is: installed, in libexec/sohc-stats/ of the
// prefix whose bin/ holds the running program (as the build was configured
// to install); in a build tree, beside it.
#pragma once

#include <string>

namespace sohc {

// The reader program's path, or an empty text when neither place holds it.
std::string reader_program_path();

}  // namespace sohc
