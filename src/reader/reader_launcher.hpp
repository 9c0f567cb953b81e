// What starts a reader for its owner: by default the reader program, in a
// child process of the owner's. A test gives a field_reader another, to
// talk to a fake reader on the same channel.
#pragma once

#include <functional>
#include <optional>

#include "common/child_process.hpp"

namespace sohc {

// How many runs the owner expects of its reader: one (sohc_stats, a
// figure), or many (a batch worker), for which the reader program binds
// every symbol of its libraries once when it starts, so that no run's
// process binds them again.
enum class expected_runs { one, many };

// What a reader starts with: its end of the channel to its owner, and the
// number of the memory it shares with the owner.
struct reader_start {
  int channel;
  int memory_id;
  expected_runs runs;
};

using reader_launcher = std::function<std::optional<child_process>(const reader_start& start)>;

// Starts the reader program (reader_program.hpp) with the channel bound at
// owner_channel_descriptor and its standard streams on /dev/null; nothing
// (errno set) when no process can be started. A program that cannot be
// executed says so on the channel, as a reader that cannot start does.
std::optional<child_process> start_reader_program(const reader_start& start);

}  // namespace sohc
