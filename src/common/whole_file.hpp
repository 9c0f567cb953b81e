// A whole file read into memory in large reads (a summary of a big archive
// is tens of megabytes), into memory that is not cleared first.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sohc {

class whole_file {
 public:
  // The bytes of the file at `path`; nothing, with errno telling why, when
  // it cannot be opened or read. A file that must begin with `start` is
  // read only until it shows that it does not (a device such as /dev/zero
  // never ends): what was read is then all there is.
  static std::optional<whole_file> read(const std::string& path, std::string_view start = {});
  // The same from a file the caller has opened (and still owns).
  static std::optional<whole_file> read_descriptor(int file, std::string_view start = {});

  std::string_view text() const { return {bytes_.get(), size_}; }

 private:
  whole_file(std::unique_ptr<char[]> bytes, std::size_t size)
      : bytes_(std::move(bytes)), size_(size) {}

  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

}  // namespace sohc
