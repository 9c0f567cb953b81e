// The header of a classic-family netCDF file, as the published format
// describes it, all integers big-endian. W is the size of a count: 4 bytes
// in CDF-1 (classic) and CDF-2 (64-bit offset), 8 bytes in CDF-5 (64-bit
// data); an offset is 4 bytes in CDF-1 and 8 in the others.
//
//   header    = magic numrecs dim_list gatt_list var_list
//   magic     = 'C' 'D' 'F' version        (version 1, 2 or 5)
//   numrecs   = W bytes; all ones: STREAMING (the count is not kept)
//   dim_list  = ABSENT | NC_DIMENSION(0x0A) nelems dim*
//   gatt_list = att_list
//   var_list  = ABSENT | NC_VARIABLE(0x0B) nelems var*
//   att_list  = ABSENT | NC_ATTRIBUTE(0x0C) nelems attr*
//   ABSENT    = ZERO nelems-of-zero         (a 4-byte tag, then a W-byte 0)
//   dim       = name dim_length             (length 0: the record dimension)
//   attr      = name nc_type nelems values  (values padded to 4 bytes)
//   var       = name nelems dimid* vatt_list nc_type vsize begin
//   name      = nelems bytes                (padded to 4 bytes)
//   nc_type   = 4 bytes: 1 to 6, and in CDF-5 also 7 to 11
//   nelems, dim_length, dimid, vsize = W bytes;  begin = an offset
//
// The header is read front to back in blocks of a fixed size, whatever size
// it has: names and values are skipped without being kept, and what the
// extent needs of each variable is added up as the walk passes it, so the
// walk holds one block and the dimensions' lengths. Every count and length
// is checked against the bytes that are left before it is used, so a
// damaged count can never send anyone reading far past the header; the walk
// also checks the list tags, the types, that every dimension a variable
// names exists, and that every variable's data begins after the header.
//
// Then the extent: the library reads the part of a variable that lies
// beyond the end of the file as zeros, so a file cut short would read
// "successfully". The file must be at least as long as the format's own rule
// makes it when the library closes a file and pads it to size: with no
// record variable, the begin of the last fixed-size variable plus its size;
// otherwise the begin of the record section plus the record count times the
// record size. Sizes come from shapes and types (vsize holds 2^32 - 1 for a
// variable too large for it), each padded to 4 bytes, except that a record
// is not padded when there is exactly one record variable. No variable's
// data may end beyond the file either. A streaming record count states no
// extent, and such a file is left to the library.
#include "dataset/classic_header_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace sohc {
namespace {

constexpr std::uint64_t tag_absent = 0x00;
constexpr std::uint64_t tag_dimension = 0x0A;
constexpr std::uint64_t tag_variable = 0x0B;
constexpr std::uint64_t tag_attribute = 0x0C;
constexpr std::uint64_t tag_bytes = 4;
constexpr std::uint64_t type_bytes = 4;
constexpr std::uint64_t magic_bytes = 4;
constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

// The sizes that tell the three versions apart.
struct version_layout {
  std::uint64_t count_bytes;   // W
  std::uint64_t offset_bytes;  // a begin
  std::uint64_t last_type;     // the highest nc_type the version knows
};

std::optional<version_layout> layout_of(const std::uint8_t (&magic)[magic_bytes]) {
  if (magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') return std::nullopt;
  switch (magic[3]) {
    case 1:
      return version_layout{4, 4, 6};
    case 2:
      return version_layout{4, 8, 6};
    case 5:
      return version_layout{8, 8, 11};
    default:
      return std::nullopt;
  }
}

std::uint64_t padded_to_four(std::uint64_t size) {
  return size > saturated - 3 ? saturated : (size + 3) / 4 * 4;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? saturated : sum;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? saturated : product;
}

// Size in bytes of one value of an external type, or nullopt when the type
// is none the version knows.
std::optional<std::uint64_t> type_size(std::uint64_t type, const version_layout& layout) {
  if (type > layout.last_type) return std::nullopt;
  switch (type) {
    case 1:  // byte
    case 2:  // char
    case 7:  // unsigned byte
      return 1;
    case 3:  // short
    case 8:  // unsigned short
      return 2;
    case 4:  // int
    case 5:  // float
    case 9:  // unsigned int
      return 4;
    case 6:   // double
    case 10:  // 64-bit int
    case 11:  // unsigned 64-bit int
      return 8;
    default:
      return std::nullopt;
  }
}

// Reads `size` bytes at `offset` into `into`; the count read (0 at the
// end), or nothing on an error.
using byte_source = std::function<std::optional<std::size_t>(std::uint64_t offset,
                                                             std::uint8_t* into, std::size_t size)>;

enum class walk_result { sound, damaged, truncated, unreadable };

// The bytes of a header, front to back, one block at a time. `readable` is
// how far the source can be read; `file_size` how long the file is.
class block_reader {
 public:
  // Swappable by type, not by meaning: the bytes that may be read, then the block they are read in.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
  block_reader(byte_source source, std::uint64_t readable, std::size_t block_bytes)
      : source_(std::move(source)), readable_(readable), block_(block_bytes) {}

  std::uint64_t position() const { return at_; }
  bool failed() const { return failed_; }

  // The next `size` bytes (at most 8) as a big-endian number; false when
  // they are not there to be read.
  bool next(std::uint64_t size, std::uint64_t& value) {
    value = 0;
    for (std::uint64_t k = 0; k < size; ++k) {
      if (!fill()) return false;
      value = (value << 8) | block_[at_ - block_start_];
      ++at_;
    }
    return true;
  }

  // Passes over `size` bytes without reading them; false when they are
  // not there to be read.
  bool skip(std::uint64_t size) {
    if (size > readable_ - std::min(at_, readable_)) return false;
    at_ += size;
    return true;
  }

 private:
  // Makes the byte at the position available; false beyond what can be read.
  bool fill() {
    if (at_ >= readable_) return false;
    if (at_ >= block_start_ && at_ < block_start_ + block_length_) return true;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), readable_ - at_));
    const std::optional<std::size_t> got = source_(at_, block_.data(), wanted);
    if (!got) failed_ = true;
    if (!got || *got == 0) return false;
    block_start_ = at_;
    block_length_ = *got;
    return true;
  }

  byte_source source_;
  std::uint64_t readable_;
  std::vector<std::uint8_t> block_;
  std::uint64_t block_start_ = 0;
  std::size_t block_length_ = 0;
  std::uint64_t at_ = 0;
  bool failed_ = false;
};

// What the extent needs of the variables, added up as they pass.
// Where a variable's data lies: once, or a slice in every record.
enum class variable_data { fixed, in_records };

struct variable_totals {
  std::uint64_t lowest_begin = saturated;
  std::uint64_t fixed_end = 0;       // the furthest end of a fixed variable's data
  std::uint64_t last_fixed_end = 0;  // the last fixed variable's begin + padded size
  std::size_t record_variables = 0;
  std::uint64_t record_size = 0;       // the padded sizes of one record of each
  std::uint64_t only_record_size = 0;  // the first record variable's, unpadded
  std::uint64_t record_begin = saturated;
  std::uint64_t record_end = 0;  // the furthest begin + one record of a record variable

  void add(variable_data data, std::uint64_t size, std::uint64_t begin) {
    lowest_begin = std::min(lowest_begin, begin);
    if (data == variable_data::in_records) {
      if (record_variables == 0) only_record_size = size;
      ++record_variables;
      record_size = saturating_add(record_size, padded_to_four(size));
      record_begin = std::min(record_begin, begin);
      record_end = std::max(record_end, saturating_add(begin, size));
    } else {
      fixed_end = std::max(fixed_end, saturating_add(begin, size));
      last_fixed_end = saturating_add(begin, padded_to_four(size));
    }
  }
};

// Reads the header front to back; the first failure sticks.
class header_walk {
 public:
  header_walk(block_reader& bytes, std::uint64_t file_size, const version_layout& layout)
      : bytes_(bytes), file_size_(file_size), layout_(layout) {}

  walk_result run() {
    bytes_.skip(magic_bytes);  // already known
    const std::uint64_t numrecs = next_count();
    const bool streaming = numrecs == all_ones(layout_.count_bytes);
    dimension_list();
    attribute_list();
    variable_list();
    if (bytes_.failed()) return walk_result::unreadable;
    if (!ok_ || totals_.lowest_begin < bytes_.position()) return walk_result::damaged;
    if (streaming || file_size_ >= extent(numrecs)) return walk_result::sound;
    return walk_result::truncated;
  }

 private:
  static std::uint64_t all_ones(std::uint64_t bytes) {
    return bytes == 8 ? saturated : std::numeric_limits<std::uint32_t>::max();
  }

  std::uint64_t left() const { return file_size_ - std::min(bytes_.position(), file_size_); }

  std::uint64_t next_unsigned(std::uint64_t size) {
    std::uint64_t value = 0;
    if (ok_ && !bytes_.next(size, value)) ok_ = false;
    return value;
  }
  std::uint64_t next_count() { return next_unsigned(layout_.count_bytes); }
  std::uint64_t next_type() { return next_unsigned(type_bytes); }
  void skip(std::uint64_t size) {
    if (ok_ && !bytes_.skip(size)) ok_ = false;
  }

  // A list's tag and count; the count is at most what the bytes left can
  // hold at `smallest_entry` bytes an entry.
  std::uint64_t list_header(std::uint64_t expected_tag, std::uint64_t smallest_entry) {
    const std::uint64_t tag = next_unsigned(tag_bytes);
    const std::uint64_t count = next_count();
    if (tag == tag_absent) {
      if (count != 0) ok_ = false;
      return 0;
    }
    if (tag != expected_tag || count > left() / smallest_entry) {
      ok_ = false;
      return 0;
    }
    return count;
  }

  void name() {
    const std::uint64_t length = next_count();
    if (length > left()) ok_ = false;
    skip(padded_to_four(length));
  }

  void dimension_list() {
    const std::uint64_t count = list_header(tag_dimension, 2 * layout_.count_bytes);
    for (std::uint64_t d = 0; d < count && ok_; ++d) {
      name();
      dimension_lengths_.push_back(next_count());
    }
  }

  void attribute_list() {
    const std::uint64_t count = list_header(tag_attribute, 2 * layout_.count_bytes + type_bytes);
    for (std::uint64_t a = 0; a < count && ok_; ++a) {
      name();
      const std::optional<std::uint64_t> size = type_size(next_type(), layout_);
      const std::uint64_t values = next_count();
      if (!ok_ || !size || values > left() / *size) {
        ok_ = false;
        return;
      }
      skip(padded_to_four(*size * values));
    }
  }

  void variable_list() {
    const std::uint64_t smallest_variable =
        4 * layout_.count_bytes + tag_bytes + type_bytes + layout_.offset_bytes;
    const std::uint64_t count = list_header(tag_variable, smallest_variable);
    for (std::uint64_t v = 0; v < count && ok_; ++v) {
      name();
      const std::uint64_t rank = next_count();
      if (rank > left() / layout_.count_bytes) {
        ok_ = false;
        return;
      }
      variable_data data = variable_data::fixed;
      std::uint64_t values = 1;
      for (std::uint64_t k = 0; k < rank && ok_; ++k) {
        const std::uint64_t id = next_count();
        if (!ok_ || id >= dimension_lengths_.size()) {
          ok_ = false;
          return;
        }
        const std::uint64_t length = dimension_lengths_[id];
        if (k == 0 && length == 0) {
          data = variable_data::in_records;
        } else {
          values = saturating_multiply(values, length);
        }
      }
      attribute_list();
      const std::optional<std::uint64_t> size = type_size(next_type(), layout_);
      if (!size) ok_ = false;
      next_count();  // vsize: 2^32 - 1 for large variables, so taken from the shape instead
      const std::uint64_t begin = next_unsigned(layout_.offset_bytes);
      if (ok_) totals_.add(data, saturating_multiply(values, *size), begin);
    }
  }

  // The least length of a file with this header and `numrecs` records.
  std::uint64_t extent(std::uint64_t numrecs) const {
    std::uint64_t end = std::max(bytes_.position(), totals_.fixed_end);
    if (totals_.record_variables == 0) return std::max(end, totals_.last_fixed_end);
    const std::uint64_t record_size =
        totals_.record_variables == 1 ? totals_.only_record_size : totals_.record_size;
    end = std::max(end,
                   saturating_add(totals_.record_begin, saturating_multiply(numrecs, record_size)));
    if (numrecs == 0) return end;
    // Each record variable's last record ends within the file.
    return std::max(
        end, saturating_add(saturating_multiply(numrecs - 1, record_size), totals_.record_end));
  }

  block_reader& bytes_;
  std::uint64_t file_size_;
  version_layout layout_;
  bool ok_ = true;
  std::vector<std::uint64_t> dimension_lengths_;
  variable_totals totals_;
};

// Swappable by type, not by meaning: the part in hand, then the whole.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
walk_result walk(const byte_source& source, std::uint64_t readable, std::uint64_t file_size,
                 std::size_t block_bytes) {
  std::uint8_t magic[magic_bytes] = {};
  if (readable < magic_bytes) return walk_result::sound;
  const std::optional<std::size_t> got = source(0, magic, magic_bytes);
  if (!got) return walk_result::unreadable;
  if (*got < magic_bytes) return walk_result::sound;
  const std::optional<version_layout> layout = layout_of(magic);
  if (!layout) return walk_result::sound;
  block_reader bytes(source, readable, block_bytes);
  return header_walk(bytes, file_size, *layout).run();
}

header_verdict verdict_of(walk_result result) {
  switch (result) {
    case walk_result::damaged:
      return header_verdict::damaged;
    case walk_result::truncated:
      return header_verdict::truncated;
    case walk_result::sound:
    case walk_result::unreadable:
      break;
  }
  return header_verdict::sound;
}

}  // namespace

header_verdict check_classic_header(std::span<const std::uint8_t> leading, std::uint64_t file_size,
                                    std::size_t block_bytes) {
  const byte_source source = [&](std::uint64_t offset, std::uint8_t* into, std::size_t size) {
    const std::size_t available =
        offset < leading.size() ? static_cast<std::size_t>(leading.size() - offset) : 0;
    const std::size_t count = std::min(size, available);
    if (count > 0) std::memcpy(into, leading.data() + offset, count);
    return std::optional<std::size_t>(count);
  };
  return verdict_of(
      walk(source, std::min<std::uint64_t>(leading.size(), file_size), file_size, block_bytes));
}

header_verdict check_classic_header(const char* path) {
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return header_verdict::sound;  // the library reports why
  header_verdict verdict = header_verdict::sound;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto file_size = static_cast<std::uint64_t>(status.st_size);
    const byte_source source = [descriptor](std::uint64_t offset, std::uint8_t* into,
                                            std::size_t size) -> std::optional<std::size_t> {
      const ssize_t got = ::pread(descriptor, into, size, static_cast<off_t>(offset));
      if (got < 0) return std::nullopt;
      return static_cast<std::size_t>(got);
    };
    verdict = verdict_of(walk(source, file_size, file_size, header_block_bytes));
  }
  ::close(descriptor);
  return verdict;
}

}  // namespace sohc
