// Runs the built sohc_stats binary in a working directory and collects what
// it printed and how it ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sohc::testing {

struct tool_result {
  int exit_status = -1;  // -1 when the process ended by a signal
  int signal = 0;
  std::string standard_output;
  std::string standard_error;
};

tool_result run_tool(const std::filesystem::path& working_directory,
                     const std::vector<std::string>& arguments = {});

// The same, with `prepare` run in the child after its standard streams are
// set up and just before the binary is started: to close a stream, set a
// limit, set a variable or put a pipe in place of standard error.
tool_result run_tool_prepared(const std::filesystem::path& working_directory,
                              const std::function<void()>& prepare);

// The argument vector execv takes for `binary` with `arguments`; its
// pointers point into its own strings.
class exec_arguments {
 public:
  exec_arguments(const std::string& binary, const std::vector<std::string>& arguments);
  exec_arguments(const exec_arguments&) = delete;
  exec_arguments& operator=(const exec_arguments&) = delete;
  char* const* argv() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// In a `prepare`: the program's process group (a new one, the program's
// own) is stopped `after` it starts, for `stopped`, by a process of
// another group, as a scheduler suspends a job and resumes it.
void stop_own_group(std::chrono::milliseconds after, std::chrono::seconds stopped);

// Any program, with arguments and an optional `prepare`.
tool_result run_program(const std::string& binary, const std::filesystem::path& working_directory,
                        const std::vector<std::string>& arguments,
                        const std::function<void()>& prepare = nullptr);

}  // namespace sohc::testing
