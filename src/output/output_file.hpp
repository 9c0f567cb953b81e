// An output text file written with checked system calls. Every failure to
// create, write or close it ends the process with one diagnostic line naming
// the program, the file and the system's reason, and the output failure
// status; so no write error can be lost on the way to a zero exit status.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace sohc {

class output_file {
 public:
  // What a failure to write or close the file leaves under its name: what
  // was written until then, or (a regular file that is still the one
  // created) nothing.
  enum class when_failed { kept, removed };
  // Whether the directory part of the name may be a symbolic link of
  // another user: not where the program chose the name (data/ beside a
  // dataset: a link someone left there could send the output anywhere);
  // yes where the user wrote the path (-o ~/scratch/map.png, through a
  // link a cluster's administrator made).
  enum class directory_links { own_only, followed };

  // Creates the file, or empties an existing one, for writing. `program`
  // begins every diagnostic line about the file. A name that is a symbolic
  // link, a named pipe, a device or a file with other hard links is
  // refused, as is (with directory_links::own_only) a directory part that
  // is a symbolic link of another user: an output is never written anywhere
  // but at its name.
  static output_file create(const char* path, const char* program,
                            when_failed left = when_failed::kept,
                            directory_links links = directory_links::own_only);
  // The process's standard output, as a file of its own: diagnostics name
  // it "standard output", and closing it tells whether every write arrived.
  static output_file standard_output(const char* program);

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
  // Swappable by type, not by meaning: the factories pass path, program.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
  output_file(const char* path, const char* program, int descriptor)
      : path_(path), program_(program), descriptor_(descriptor) {}
  [[noreturn]] void fail(const char* action, int error_number) const;
  [[noreturn]] void refuse(const char* why) const;

  const char* path_;
  const char* program_;
  int descriptor_;
  // The regular file to remove on a failure, when it is to be removed.
  bool removable_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace sohc
