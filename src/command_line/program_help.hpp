// How sohc_batch and sohc_quicklook speak of their command lines: --help
// begins with the program's synopsis (the one its man page's SYNOPSIS and
// the README repeat; a test holds them equal) and lists the options by
// their groups; a usage error is one line that names what is wrong, then
// points to --help.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace sohc {

// The program's synopsis, one form of its command line a line, as the
// first lines of its --help.
void show_synopsis(CLI::App& app, std::span<const std::string_view> synopsis);

// "PROGRAM: WHAT (see PROGRAM --help)".
std::string usage_line(std::string_view program, std::string_view what);

// The options given on the command line that lie in none of `groups`
// (help, version and the positional arguments aside), in the order they
// were defined.
std::vector<const CLI::Option*> given_outside(const CLI::App& app,
                                              std::span<const std::string_view> groups);

// An option's name as a usage error names it: its long name ("--jobs"),
// or its positional name ("DIR").
std::string option_name(const CLI::Option& option);

}  // namespace sohc
