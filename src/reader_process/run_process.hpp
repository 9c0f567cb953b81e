// A run's process in the reader program: what every run shares, made once
// before any run, and the ways a run is read in a process that has read no
// other dataset: a process forked for it, or, for the owner's last run, the
// reader program itself.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/child_process.hpp"
#include "common/messages.hpp"
#include "reader_process/filter_plugins.hpp"
#include "reader_process/reader_confinement.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

// The reader program's exit statuses.
inline constexpr int finished_status = 0;
inline constexpr int no_owner_status = 2;

// What every run shares: made once, before any run.
struct prepared_reader {
  std::span<std::byte> shared;
  reader_limits limits;
  // Where the filter plugins were loaded from, before any run.
  std::vector<plugin_directory> plugin_directories;
  call_filter filter;
};

// Says, on `channel`, that a reader cannot be started or confined: what it
// could not do, and why (the error number's text where `reason` is empty).
void say_not_started(int channel, int error_number, const char* what, std::string_view reason = {});

// The run's report socket and working directory, passed with its request
// (`message`), at the numbers a run's process holds them.
bool bind_run_descriptors(received_message& message);

// A part of the shared memory.
struct memory_span {
  std::size_t offset;
  std::size_t bytes;
};

// The parts of the shared memory the run of `request` wrote: the header,
// each field's values as far as it read them and, where it read the
// labels, their coordinates. The extents are the run's word, so they are
// only ever taken within the capacities of the memory.
std::vector<memory_span> spans_written_by(const reader_request& request,
                                          std::span<const std::byte> shared);

// What the runs of an earlier reader program on the same memory may have
// left there, as the first run of this one finds it: the owner goes on
// with a new reader program where the one before died with its run or
// gave way, and only the memory's extents tell how far that run got. Its
// capacity is `first`'s (an owner's runs all share one), its coordinates
// cleared whether or not it read them.
std::vector<memory_span> spans_left_before(const reader_request& first,
                                           std::span<const std::byte> shared);

// The run's work in the calling process, its report socket and its working
// directory bound. `earlier`, what the runs before wrote in the shared
// memory, is cleared first: no run sees another's fields, labels or
// coordinates.
[[noreturn]] void run_in_this_process(const prepared_reader& reader, const reader_request& request,
                                      std::span<const memory_span> earlier);

// A run in a process of its own, forked from the prepared reader, which has
// opened no dataset: it holds the run's report socket and its working
// directory, and nothing of the owner's channel.
std::optional<child_process> start_run(const prepared_reader& reader, const reader_request& request,
                                       const received_message& message,
                                       std::span<const memory_span> earlier);

// The owner's last run, read by the reader program itself, which has read
// no dataset: a process of its own would only cost a fork. It confines
// itself as a run's process does, its channel to the owner given up for
// the run's report socket, and ends with the run.
[[noreturn]] void run_here(const prepared_reader& reader, const reader_request& request,
                           received_message& message, std::span<const memory_span> earlier);

}  // namespace sohc
