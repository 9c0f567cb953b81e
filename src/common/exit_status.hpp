// The exit statuses of the project's programs, named once.
#pragma once

namespace sohc {

enum class exit_status : int {
  success = 0,
  // sohc_batch: the run of some directory failed.
  some_directories_failed = 1,
  // An output file cannot be created, written or closed, or a directory entered.
  output_failure = 2,
  // A command line the program cannot follow.
  usage_error = 2,
  // The dataset cannot be opened, or a field cannot be found or read.
  dataset_failure = 3,
  // sohc_batch: stopped by SIGINT or SIGTERM (128 + the signal, as a shell
  // reports a program that the signal ended).
  interrupted = 130,
  terminated = 143,
};

constexpr int code_of(exit_status status) {
  return static_cast<int>(status);
}

}  // namespace sohc
