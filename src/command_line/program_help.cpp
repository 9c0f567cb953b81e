/*
 * Replaces the usage part of CLI11's help with a given synopsis and helps word usage errors.
 * show_synopsis installs a formatter that overrides only the usage text, so CLI11 still lays out
 * the rest of the help. given_outside goes by each option's count, so it tells something only once
 * the command line has been parsed.
 */
#include "command_line/program_help.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

namespace sohc {
namespace {

// CLI11's help, with the program's synopsis in the place of its usage line.
class synopsis_formatter : public CLI::Formatter {
 public:
  // Copies the lines into strings of its own: the app keeps the formatter, which may outlive what
  // the span points to.
  explicit synopsis_formatter(std::span<const std::string_view> synopsis)
      : synopsis_(synopsis.begin(), synopsis.end()) {}

  std::string make_usage(const CLI::App* /*app*/, std::string /*name*/) const override {
    std::string usage;
    for (std::size_t k = 0; k < synopsis_.size(); ++k) {
      // Later lines get seven spaces, the width of "Usage: ", so that all forms start in the same
      // column.
      usage += k == 0 ? "Usage: " : "       ";
      usage += synopsis_[k];
      usage += '\n';
    }
    return usage;
  }

 private:
  std::vector<std::string> synopsis_;
};

}  // namespace

void show_synopsis(CLI::App& app, std::span<const std::string_view> synopsis) {
  app.formatter(std::make_shared<synopsis_formatter>(synopsis));
}

std::string usage_line(std::string_view program, std::string_view what) {
  std::string line(program);
  line += ": ";
  line += what;
  line += " (see ";
  line += program;
  line += " --help)";
  return line;
}

std::vector<const CLI::Option*> given_outside(const CLI::App& app,
                                              std::span<const std::string_view> groups) {
  std::vector<const CLI::Option*> given;
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() == 0 || !option->nonpositional() || option == app.get_help_ptr() ||
        option == app.get_version_ptr()) {
      continue;
    }
    if (std::find(groups.begin(), groups.end(), option->get_group()) == groups.end()) {
      given.push_back(option);
    }
  }
  return given;
}

std::string option_name(const CLI::Option& option) {
  return option.get_name(false, false);
}

}  // namespace sohc
