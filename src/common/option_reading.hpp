// The reading of a command-line option's text: what it read, or the words
// that say what is wrong with the text.
#pragma once

#include <string>
#include <variant>

namespace sohc {

template <class T>
using option_reading = std::variant<T, std::string>;

}  // namespace sohc
