#include "common/csv_file_records.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace sohc {
// One read of a block onto the buffer's end; false at the file's end.
bool csv_file_records::read_block() {
  const std::size_t size = buffer_.size();
  buffer_.resize(size + block_);
  for (;;) {
    const ssize_t got = ::read(file_, buffer_.data() + size, block_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      buffer_.resize(size);
      throw std::system_error(errno, std::generic_category());
    }
    buffer_.resize(size + static_cast<std::size_t>(got));
    if (got == 0) ended_ = true;
    return got > 0;
  }
}

std::string_view csv_file_records::start(std::size_t length) {
  while (buffer_.size() < length && !ended_ && read_block()) {
  }
  return std::string_view(buffer_).substr(0, length);
}

// Hands csv_records the next run of whole records: the bytes up to the
// last line feed outside quotes. Outside quotes means after an even number
// of quotes, since a doubled quote inside a quoted field counts twice; so
// up to the first text that is not CSV, these ends are the ends of records
// csv_records finds, and from that text on, reading the whole text at once
// would stop at the same fault. Where the file's end comes first, what is
// left goes as it is, for csv_records to refuse as the whole text.
bool csv_file_records::hand_on_records() {
  // Every record end scanned so far was handed on with the last run.
  buffer_.erase(0, handed_on_);
  scanned_ -= handed_on_;
  handed_on_ = 0;
  for (;;) {
    for (; scanned_ < buffer_.size(); ++scanned_) {
      const char c = buffer_[scanned_];
      if (c == '"') inside_quotes_ = !inside_quotes_;
      if (c == '\n' && !inside_quotes_) last_record_end_ = scanned_ + 1;
    }
    if (last_record_end_ > 0) break;
    if (ended_ || !read_block()) {
      if (buffer_.empty()) return false;
      last_record_end_ = buffer_.size();
      break;
    }
  }
  handed_on_ = std::exchange(last_record_end_, 0);
  records_.emplace(std::string_view(buffer_).substr(0, handed_on_), widest_, next_line_);
  return true;
}

bool csv_file_records::next(csv_record& into) {
  for (;;) {
    if (records_) {
      if (records_->next(into)) return true;
      next_line_ = records_->next_line();
      records_.reset();
    }
    if (!hand_on_records()) return false;
  }
}

}  // namespace sohc
