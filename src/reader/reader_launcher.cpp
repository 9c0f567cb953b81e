#include "reader/reader_launcher.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/messages.hpp"
#include "reader/reader_program.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

namespace {

// The reader program's environment: this process's, and for many runs the
// dynamic loader's setting that binds every symbol at the start. Made
// before the fork, so that the child only executes.
std::vector<char*> environment_for(expected_runs runs, std::string& bind_now) {
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  if (runs == expected_runs::many) environment.push_back(bind_now.data());
  environment.push_back(nullptr);
  return environment;
}

}  // namespace

std::optional<child_process> start_reader_program(const reader_start& start) {
  const std::string path = reader_program_path();
  const std::string memory_id = std::to_string(start.memory_id);
  std::string bind_now = "LD_BIND_NOW=1";
  const std::vector<char*> environment = environment_for(start.runs, bind_now);
  const child_process::setup plan{
      .bindings = {{.descriptor = start.channel, .number = owner_channel_descriptor}},
      .streams = child_process::standard_streams::on_null,
      .standard_error = descriptor::none};
  return child_process::start(plan, [&] {
    char name[] = "sohc_reader";
    std::string argument = memory_id;
    char* const arguments[] = {name, argument.data(), nullptr};
    if (!path.empty()) ::execve(path.c_str(), arguments, environment.data());
    reader_not_started_message message{
        .error_number = path.empty() ? ENOENT : errno, .what = {}, .reason = {}};
    message.what.assign("start the reader");
    send_value(owner_channel_descriptor, reader_message::not_started, message);
    _exit(EXIT_FAILURE);
  });
}

}  // namespace sohc
