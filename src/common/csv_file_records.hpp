// CSV records, as csv_records reads them, from a file read in blocks: a
// summary of a large archive (hundreds of megabytes) is read in the memory
// of a block and its longest record, not of the whole file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/csv_records.hpp"

namespace sohc {

class csv_file_records {
 public:
  static constexpr std::size_t default_block = std::size_t{1} << 20;

  // Reads from `file`, a descriptor the caller owns and keeps open while
  // this reads, `block` bytes a read. `widest` as for csv_records.
  // A descriptor, a count of fields and one of bytes, swappable by type only.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
  explicit csv_file_records(int file, std::size_t widest = std::string_view::npos,
                            std::size_t block = default_block)
      : file_(file), widest_(widest), block_(block) {}

  // The file's first `length` bytes, or all of it where it is shorter,
  // before any record is read: a file that is not what its caller reads
  // shows it before a block of it has been parsed.
  std::string_view start(std::size_t length);

  // The next record into `into`, whose text stays valid until the next
  // call; false at the end of the file. Throws csv_error as csv_records
  // does, at the same line and with the same words as for the whole text
  // held at once, and std::system_error when the file cannot be read.
  bool next(csv_record& into);

 private:
  bool read_block();
  bool hand_on_records();

  int file_;
  std::size_t widest_;
  std::size_t block_;
  std::string buffer_;               // read and not yet handed on, from its start
  std::size_t scanned_ = 0;          // how much of the buffer's quotes are counted
  bool inside_quotes_ = false;       // at scanned_
  std::size_t last_record_end_ = 0;  // of the last record scanned, not handed on
  std::size_t handed_on_ = 0;        // of the buffer, to records_
  bool ended_ = false;               // the file's end has been read
  std::size_t next_line_ = 1;
  std::optional<csv_records> records_;
};

}  // namespace sohc
