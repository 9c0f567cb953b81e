// Damaged datasets kept as changes to a dataset the tests can write again:
// lines of "offset old new" (offset decimal, bytes hexadecimal).
#pragma once

#include <string>

namespace sohc::testing {

// `intact` with every change of `changes` made; throws if a change's old
// byte is not the one there (the base file is not the one the changes
// were taken from).
std::string apply_byte_patch(std::string intact, const std::string& changes);

}  // namespace sohc::testing
