#include "reader/reader_launcher.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/messages.hpp"
#include "reader/reader_program.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

std::optional<child_process> start_reader_program(const reader_start& start) {
  const std::string path = reader_program_path();
  const std::string memory_id = std::to_string(start.memory_id);
  const child_process::setup plan{
      .bindings = {{.descriptor = start.channel, .number = owner_channel_descriptor}},
      .streams = child_process::standard_streams::on_null,
      .standard_error = descriptor::none};
  return child_process::start(plan, [&] {
    char name[] = "sohc_reader";
    std::string argument = memory_id;
    char* const arguments[] = {name, argument.data(), nullptr};
    if (!path.empty()) ::execv(path.c_str(), arguments);
    reader_not_started_message message{.error_number = path.empty() ? ENOENT : errno, .what = {}};
    message.what.assign("start the reader");
    send_value(owner_channel_descriptor, reader_message::not_started, message);
    _exit(EXIT_FAILURE);
  });
}

}  // namespace sohc
