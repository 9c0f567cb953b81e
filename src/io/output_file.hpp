// An output text file written with checked system calls. Every failure to
// create, write or close it ends the process with one diagnostic line naming
// the file and the system's reason, and the output failure status; so no
// write error can be lost on the way to a zero exit status.
#pragma once

#include <cstddef>
#include <string_view>

namespace sohc {

class output_file {
 public:
  // Creates the file, or truncates an existing one, for writing.
  static output_file create(const char* path);

  output_file(output_file&& other) noexcept;
  output_file& operator=(output_file&&) = delete;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  ~output_file();

  // Writes all of `bytes`, or ends the process.
  void write(std::string_view bytes);
  // Closes the file, or ends the process when the close reports an error.
  void close();

 private:
  output_file(const char* path, int descriptor) : path_(path), descriptor_(descriptor) {}

  const char* path_;
  int descriptor_;
};

// Writes "<program>: cannot <action> "<path>": <reason>" to standard error
// and ends the process with the output failure status.
[[noreturn]] void report_output_failure(const char* action, const char* path, int error_number);

}  // namespace sohc
