/*
 * Locates the reader program from the running executable's own directory, trying the installed
 * place first, without consulting PATH.
 */
#include "reader/reader_program.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace sohc {
namespace {

constexpr const char* reader_program_name = "sohc_reader";
constexpr const char* installed_from_bin = SOHC_READER_FROM_BIN;

}  // namespace

std::string reader_program_path() {
  std::error_code error;
  const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link gives an empty path, which the launcher reports as ENOENT.
  if (error) return {};
  const std::filesystem::path here = running.parent_path();
  for (const std::filesystem::path& candidate :
       {here / installed_from_bin / reader_program_name, here / reader_program_name}) {
    // Normalised as text, after the check: /p/bin/../x becomes /p/x.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
  }
  return {};
}

}  // namespace sohc
