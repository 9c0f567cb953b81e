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
// Every count and length is checked against the bytes that are left before
// it is used, so a damaged count can never send anyone reading far past the
// header; the walk also checks the list tags, the types, that every
// dimension a variable names exists, and that every variable's data begins
// after the header.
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
constexpr std::uint64_t first_read_bytes = std::uint64_t{64} * 1024;
constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

enum class walk_result { sound, damaged, truncated, needs_more_bytes };

// The sizes that tell the three versions apart.
struct version_layout {
  std::uint64_t count_bytes;   // W
  std::uint64_t offset_bytes;  // a begin
  std::uint64_t last_type;     // the highest nc_type the version knows
};

std::optional<version_layout> layout_of(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 'C' || bytes[1] != 'D' || bytes[2] != 'F') {
    return std::nullopt;
  }
  switch (bytes[3]) {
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

// What the extent needs of one variable.
struct variable_data {
  bool record;
  std::uint64_t size;  // of the whole variable, or of one record of it
  std::uint64_t begin;
};

// Reads the header front to back; the first failure sticks.
class header_walk {
 public:
  header_walk(std::span<const std::uint8_t> bytes, std::uint64_t file_size,
              const version_layout& layout)
      : bytes_(bytes), file_size_(file_size), layout_(layout) {}

  walk_result run() {
    take(4);  // magic, already known
    const std::uint64_t numrecs = next_count();
    const bool streaming = numrecs == all_ones(layout_.count_bytes);
    dimension_list();
    attribute_list();
    variable_list();
    if (!ok_) return walk_result::damaged;
    if (more_) return walk_result::needs_more_bytes;
    for (const variable_data& variable : variables_) {
      if (variable.begin < at_) return walk_result::damaged;
    }
    if (streaming || file_size_ >= extent(numrecs)) return walk_result::sound;
    return walk_result::truncated;
  }

 private:
  static std::uint64_t all_ones(std::uint64_t bytes) {
    return bytes == 8 ? saturated : std::numeric_limits<std::uint32_t>::max();
  }

  std::uint64_t left() const { return file_size_ - std::min(at_, file_size_); }

  // Takes `size` bytes, or fails when the file does not have them.
  const std::uint8_t* take(std::uint64_t size) {
    if (!ok_ || more_) return nullptr;
    if (size > left()) {
      ok_ = false;
      return nullptr;
    }
    if (size > bytes_.size() - std::min<std::uint64_t>(at_, bytes_.size())) {
      more_ = true;
      return nullptr;
    }
    const std::uint8_t* start = bytes_.data() + at_;
    at_ += size;
    return start;
  }

  std::uint64_t next_unsigned(std::uint64_t size) {
    const std::uint8_t* p = take(size);
    if (p == nullptr) return 0;
    std::uint64_t value = 0;
    for (std::uint64_t k = 0; k < size; ++k) value = (value << 8) | p[k];
    return value;
  }
  std::uint64_t next_count() { return next_unsigned(layout_.count_bytes); }
  std::uint64_t next_type() { return next_unsigned(type_bytes); }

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
    take(padded_to_four(length));
  }

  void dimension_list() {
    const std::uint64_t count = list_header(tag_dimension, 2 * layout_.count_bytes);
    for (std::uint64_t d = 0; d < count && ok_ && !more_; ++d) {
      name();
      dimension_lengths_.push_back(next_count());
    }
  }

  void attribute_list() {
    const std::uint64_t count = list_header(tag_attribute, 2 * layout_.count_bytes + type_bytes);
    for (std::uint64_t a = 0; a < count && ok_ && !more_; ++a) {
      name();
      const std::optional<std::uint64_t> size = type_size(next_type(), layout_);
      const std::uint64_t values = next_count();
      if (!size || values > left() / *size) {
        ok_ = false;
        return;
      }
      take(padded_to_four(*size * values));
    }
  }

  void variable_list() {
    const std::uint64_t smallest_variable =
        4 * layout_.count_bytes + tag_bytes + type_bytes + layout_.offset_bytes;
    const std::uint64_t count = list_header(tag_variable, smallest_variable);
    for (std::uint64_t v = 0; v < count && ok_ && !more_; ++v) {
      name();
      const std::uint64_t rank = next_count();
      if (rank > left() / layout_.count_bytes) {
        ok_ = false;
        return;
      }
      bool record = false;
      std::uint64_t values = 1;
      for (std::uint64_t k = 0; k < rank && ok_ && !more_; ++k) {
        const std::uint64_t id = next_count();
        if (id >= dimension_lengths_.size()) {
          ok_ = false;
          return;
        }
        const std::uint64_t length = dimension_lengths_[id];
        if (k == 0 && length == 0) {
          record = true;
        } else {
          values = saturating_multiply(values, length);
        }
      }
      attribute_list();
      const std::optional<std::uint64_t> size = type_size(next_type(), layout_);
      if (!size) ok_ = false;
      next_count();  // vsize: 2^32 - 1 for large variables, so taken from the shape instead
      const std::uint64_t begin = next_unsigned(layout_.offset_bytes);
      if (ok_) variables_.push_back({record, saturating_multiply(values, *size), begin});
    }
  }

  // The least length of a file with this header and `numrecs` records.
  std::uint64_t extent(std::uint64_t numrecs) const {
    std::uint64_t end = at_;
    std::uint64_t record_size = 0;
    std::uint64_t record_begin = saturated;
    std::size_t record_variables = 0;
    for (const variable_data& variable : variables_) {
      if (variable.record) {
        ++record_variables;
        record_size = saturating_add(record_size, padded_to_four(variable.size));
        record_begin = std::min(record_begin, variable.begin);
      } else {
        end = std::max(end, saturating_add(variable.begin, variable.size));
      }
    }
    if (record_variables == 0) {
      const auto last_fixed = std::find_if(variables_.rbegin(), variables_.rend(),
                                           [](const variable_data& v) { return !v.record; });
      if (last_fixed != variables_.rend()) {
        end = std::max(end, saturating_add(last_fixed->begin, padded_to_four(last_fixed->size)));
      }
      return end;
    }
    if (record_variables == 1) record_size = only_record_variable().size;
    end = std::max(end, saturating_add(record_begin, saturating_multiply(numrecs, record_size)));
    if (numrecs == 0) return end;
    // Each record variable's last record ends within the file.
    const std::uint64_t before_last_record = saturating_multiply(numrecs - 1, record_size);
    for (const variable_data& variable : variables_) {
      if (!variable.record) continue;
      end = std::max(
          end, saturating_add(saturating_add(variable.begin, before_last_record), variable.size));
    }
    return end;
  }

  const variable_data& only_record_variable() const {
    return *std::find_if(variables_.begin(), variables_.end(),
                         [](const variable_data& v) { return v.record; });
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t file_size_;
  version_layout layout_;
  std::uint64_t at_ = 0;
  bool ok_ = true;
  bool more_ = false;
  std::vector<std::uint64_t> dimension_lengths_;
  std::vector<variable_data> variables_;
};

// Reads up to `size` bytes from the start of the file.
std::optional<std::vector<std::uint8_t>> read_leading(int descriptor, std::uint64_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(descriptor, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::uint64_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

walk_result walk(std::span<const std::uint8_t> leading, std::uint64_t file_size) {
  const std::optional<version_layout> layout = layout_of(leading);
  if (!layout) return walk_result::sound;
  return header_walk(leading, file_size, *layout).run();
}

header_verdict verdict_of(walk_result result) {
  switch (result) {
    case walk_result::sound:
      return header_verdict::sound;
    case walk_result::truncated:
      return header_verdict::truncated;
    default:
      return header_verdict::damaged;
  }
}

}  // namespace

header_verdict check_classic_header(std::span<const std::uint8_t> leading,
                                    std::uint64_t file_size) {
  return verdict_of(walk(leading, file_size));
}

header_verdict check_classic_header(const char* path) {
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return header_verdict::sound;  // the library reports why
  header_verdict verdict = header_verdict::sound;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto file_size = static_cast<std::uint64_t>(status.st_size);
    // Most headers fit the first read; a longer one is read again in full.
    for (std::uint64_t wanted = std::min(first_read_bytes, file_size);;
         wanted = std::min(wanted * 16, file_size)) {
      const auto leading = read_leading(descriptor, wanted);
      if (!leading) break;
      const walk_result result = walk(*leading, file_size);
      if (result != walk_result::needs_more_bytes || wanted == file_size) {
        verdict = verdict_of(result);
        break;
      }
    }
  }
  ::close(descriptor);
  return verdict;
}

}  // namespace sohc
