#include "batch/output_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "batch/directory_worker.hpp"
#include "common/descriptor.hpp"
#include "common/diagnostic.hpp"
#include "fields/field_table.hpp"
#include "reader/field_reader.hpp"

namespace sohc::batch {
namespace {

constexpr mode_t new_directory_mode = 0777;  // less the user's umask

[[noreturn]] void fail(const char* action, const std::string& path, int error_number) {
  throw run_failure{
      .status = exit_status::output_failure,
      .line =
          cannot_line(batch_program, std::string(action) + ' ' + sohc::quoted(path), error_number),
      .step = std::nullopt};
}

// The directory `name` in `parent`, made when it is not there; never a link.
// `path` names it in messages only.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
descriptor made_directory(const descriptor& parent, const std::string& name,
                          const std::string& path) {
  if (::mkdirat(parent.get(), name.c_str(), new_directory_mode) != 0 && errno != EEXIST) {
    fail("create", path, errno);
  }
  descriptor directory(
      ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.is_open()) fail("enter", path, errno);
  return directory;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): outputs, then the entry's place in them
void enter_output_place(int start, const std::string& outputs, const std::string& place) {
  // The outputs directory itself is the user's to choose, links and all.
  descriptor here(::openat(start, outputs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!here.is_open()) fail("enter", outputs, errno);
  std::string path = outputs;
  std::string_view rest = place;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string name(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    path += '/' + name;
    here = made_directory(here, name, path);
  }
  if (::fchdir(here.get()) != 0) fail("enter", path, errno);
  // The statistics file's directory, as sohc_stats expects it beside the
  // dataset.
  const std::string_view statistics(statistics_file_name);
  const std::string data(statistics.substr(0, statistics.find('/')));
  made_directory(here, data, path + '/' + data);
}

void make_outputs_directory(const std::string& outputs) {
  std::error_code error;
  std::filesystem::create_directories(outputs, error);
  if (!error && !std::filesystem::is_directory(outputs, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    end_with(exit_status::output_failure,
             cannot_line(batch_program, "create the outputs directory " + sohc::quoted(outputs),
                         error.value()));
  }
}

}  // namespace sohc::batch
