#include "batch/summary_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "batch/directory_worker.hpp"
#include "batch/usage_error.hpp"
#include "common/descriptor.hpp"
#include "common/diagnostic.hpp"
#include "common/shown_text.hpp"
#include "common/whole_transfers.hpp"

namespace sohc::batch {
namespace {

constexpr std::string_view standard_output_shown = "\"standard output\"";
constexpr std::string_view beside_suffix = ".partial";
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask, as any output file
// 12 of 62 letters and digits: 71 bits no one else can guess.
constexpr std::string_view name_letters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_letters = 12;
// Names taken already (each a 2^-71 chance, unless planted) before giving up.
constexpr int most_name_tries = 100;

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// "runs.csv.k3J9xQ2aBc7Z.partial", beside "runs.csv".
std::string name_beside(const std::string& path) {
  std::array<unsigned char, random_letters> random{};
  std::size_t got = 0;
  while (got < random.size()) {
    const ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    got += static_cast<std::size_t>(n);
  }
  std::string name = path + '.';
  for (const unsigned char byte : random) name += name_letters[byte % name_letters.size()];
  name += beside_suffix;
  return name;
}

// Whether `name` is one that name_beside gives beside the summary named
// `summary` (in the same directory): "runs.csv.k3J9xQ2aBc7Z.partial".
bool is_name_beside(std::string_view name, std::string_view summary) {
  if (name.size() != summary.size() + 1 + random_letters + beside_suffix.size() ||
      !name.starts_with(summary) || name[summary.size()] != '.' || !name.ends_with(beside_suffix)) {
    return false;
  }
  const std::string_view letters = name.substr(summary.size() + 1, random_letters);
  return letters.find_first_not_of(name_letters) == std::string_view::npos;
}

// The directory of the summary at `path` and its name there.
struct summary_place {
  std::string directory;
  std::string name;
};

summary_place place_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {.directory = ".", .name = path};
  return {.directory = slash == 0 ? "/" : path.substr(0, slash), .name = path.substr(slash + 1)};
}

// Removes `name` in `directory` if it is a regular file of this user: not
// a link, which would be someone else's to remove, nor another's file.
void remove_if_own(int directory, const char* name) {
  struct stat status {};
  if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
      status.st_uid == ::geteuid()) {
    ::unlinkat(directory, name, 0);
  }
}

}  // namespace

void remove_files_left_beside(const std::string& path, const summary_lock& /*held*/) {
  const summary_place place = place_of(path);
  const descriptor directory(::open(place.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A directory that cannot be read fails where the summary is created.
  if (!directory.is_open()) return;
  // The listing takes a copy of its own, which closedir closes.
  const int copy = ::fcntl(directory.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (is_name_beside(entry->d_name, place.name)) remove_if_own(directory.get(), entry->d_name);
  }
  ::closedir(listing);
}

void check_summary_target(const std::string& path) {
  if (path == standard_output_name) return;
  struct stat status {};
  // A name that is not there yet (or a link to none) is a new summary;
  // one that cannot be looked at fails where the summary is created.
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return;
  throw usage_error("--summary: " + quoted_shown(path) + " is " + kind_of(status.st_mode) +
                    "; a summary goes to a regular file or a new name");
}

summary_file::summary_file(std::string path) : path_(std::move(path)) {
  if (path_ == standard_output_name) {
    file_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (file_ == closed) fail(errno);
    return;
  }
  for (int tries = 0; tries < most_name_tries && file_ == closed; ++tries) {
    const std::string name = name_beside(path_);
    if (name.empty()) fail(errno);
    file_ =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_file_mode);
    if (file_ == closed && errno != EEXIST) fail(errno);
    if (file_ != closed) beside_ = name;
  }
  if (file_ == closed) fail(EEXIST);
  struct stat status {};
  if (::fstat(file_, &status) != 0) fail(errno);
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

summary_file::~summary_file() {
  close_file();
  remove_beside();
}

void summary_file::write(std::string_view bytes) {
  errno = 0;
  if (!write_all(file_, bytes.data(), bytes.size())) fail(errno != 0 ? errno : EIO);
}

void summary_file::put_in_place() {
  // Standard output: a close that fails tells of a write that did not arrive.
  if (beside_.empty()) {
    if (!close_file()) fail(errno);
    return;
  }
  if (::fsync(file_) != 0 || !close_file()) fail(errno);
  if (::rename(beside_.c_str(), path_.c_str()) != 0) fail(errno);
  beside_.clear();
}

void summary_file::fail(int error_number) {
  close_file();
  remove_beside();
  const std::string shown =
      path_ == standard_output_name ? std::string(standard_output_shown) : quoted_shown(path_);
  end_with(exit_status::output_failure, cannot_line(batch_program, "write " + shown, error_number));
}

bool summary_file::close_file() noexcept {
  if (file_ == closed) return true;
  const int file = file_;
  file_ = closed;
  return ::close(file) == 0;
}

void summary_file::remove_beside() noexcept {
  if (beside_.empty()) return;
  // Only the file created here, not one that has taken its name since.
  struct stat status {};
  if (::lstat(beside_.c_str(), &status) == 0 && status.st_dev == device_ &&
      status.st_ino == inode_) {
    ::unlink(beside_.c_str());
  }
  beside_.clear();
}

}  // namespace sohc::batch
