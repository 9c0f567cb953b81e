// Where a summary goes: standard output, or a file that is written beside
// its name and put in its place only whole, so that no one ever reads a
// torn summary. The file beside is created new, under a name no one else
// can guess, in the summary's directory: nothing planted there (a link, a
// pipe) can take the summary's bytes anywhere else.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace sohc::batch {

// The name that sends a summary to standard output.
inline constexpr std::string_view standard_output_name = "-";

class summary_lock;

// Removes the files that batches ended before their summary was put in
// place (killed: SIGKILL, a node that failed) left beside the summary at
// `path`: exactly the names summary_file creates beside it, regular files
// of this user. Only with the summary's lock held, so that the file beside
// of a batch still under way is never taken; what cannot be removed stays.
void remove_files_left_beside(const std::string& path, const summary_lock& held);

// Throws usage_error when `path` names something that is not a regular
// file (a directory, a named pipe, a device, a socket), even through a
// link: a summary goes to a regular file or a new name.
void check_summary_target(const std::string& path);

class summary_file {
 public:
  // Creates the file beside `path` (or takes standard output for "-").
  // Ends the process with the output failure status when it cannot.
  explicit summary_file(std::string path);
  summary_file(const summary_file&) = delete;
  summary_file& operator=(const summary_file&) = delete;
  // A summary never put in its place leaves nothing beside it.
  ~summary_file();

  // Writes all of `bytes`, or removes the file beside and ends the process.
  void write(std::string_view bytes);
  // Puts the summary in its place (its bytes on the disk first), or
  // removes the file beside and ends the process.
  void put_in_place();

 private:
  [[noreturn]] void fail(int error_number);
  // Closes the file; false (errno set) when the close reports an error.
  bool close_file() noexcept;
  void remove_beside() noexcept;

  static constexpr int closed = -1;
  std::string path_;
  // The file beside: its name (empty for standard output, and once put in
  // place) and identity, so that only the file created here is removed.
  std::string beside_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int file_ = closed;
};

}  // namespace sohc::batch
