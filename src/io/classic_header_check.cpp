// The header of a classic (CDF-1) or 64-bit-offset (CDF-2) netCDF file, as
// the published format describes it, all integers big-endian:
//
//   header    = magic numrecs dim_list gatt_list var_list
//   magic     = 'C' 'D' 'F' version        (version 1 or 2)
//   numrecs   = NON_NEG | STREAMING (0xFFFFFFFF)
//   dim_list  = ABSENT | NC_DIMENSION(0x0A) nelems dim*
//   gatt_list = att_list
//   var_list  = ABSENT | NC_VARIABLE(0x0B) nelems var*
//   att_list  = ABSENT | NC_ATTRIBUTE(0x0C) nelems attr*
//   ABSENT    = ZERO ZERO                   (tag and count both 0)
//   dim       = name dim_length             (length 0: the record dimension)
//   attr      = name nc_type nelems values  (values padded to 4 bytes)
//   var       = name nelems dimid* vatt_list nc_type vsize begin
//   name      = nelems bytes                (padded to 4 bytes)
//   begin     = 32-bit offset (CDF-1) or 64-bit offset (CDF-2)
//
// Every count and length is checked against the bytes that are left before
// it is used, so a damaged count can never send anyone reading far past the
// header; the walk also checks the list tags, the types, that every
// dimension a variable names exists, and that every variable's data begins
// after the header and within the file. Nothing else is judged: what the
// library can read without going astray, it is left to read.
#include "io/classic_header_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace sohc {
namespace {

constexpr std::uint32_t tag_absent = 0x00;
constexpr std::uint32_t tag_dimension = 0x0A;
constexpr std::uint32_t tag_variable = 0x0B;
constexpr std::uint32_t tag_attribute = 0x0C;
constexpr std::uint32_t streaming_numrecs = 0xFFFFFFFFU;
constexpr std::uint32_t largest_non_negative = 0x7FFFFFFFU;
constexpr std::uint64_t first_read_bytes = std::uint64_t{64} * 1024;

enum class verdict { sound, broken, needs_more_bytes };

std::uint64_t padded_to_four(std::uint64_t size) {
  return (size + 3) / 4 * 4;
}

// Size in bytes of one value of an external type, or nullopt when the type
// is none of the six classic ones.
std::optional<std::uint64_t> type_size(std::uint32_t type) {
  switch (type) {
    case 1:  // byte
    case 2:  // char
      return 1;
    case 3:  // short
      return 2;
    case 4:  // int
    case 5:  // float
      return 4;
    case 6:  // double
      return 8;
    default:
      return std::nullopt;
  }
}

// Reads the header front to back; the first failure sticks.
class header_walk {
 public:
  header_walk(std::span<const std::uint8_t> bytes, std::uint64_t file_size)
      : bytes_(bytes), file_size_(file_size) {}

  verdict run() {
    const std::uint32_t magic = next_u32();
    const bool offset64 = magic == 0x43444602U;  // "CDF\2"
    if (!ok_) return result();
    const std::uint32_t numrecs = next_u32();
    if (numrecs > largest_non_negative && numrecs != streaming_numrecs) fail();
    const std::uint64_t dimensions = dimension_list();
    attribute_list();
    variable_list(dimensions, offset64);
    if (ok_ && !more_) {
      const std::uint64_t header_end = at_;
      for (const std::uint64_t begin : begins_) {
        if (begin < header_end || begin > file_size_) fail();
      }
    }
    return result();
  }

 private:
  verdict result() const {
    if (more_) return verdict::needs_more_bytes;
    return ok_ ? verdict::sound : verdict::broken;
  }

  void fail() { ok_ = false; }

  std::uint64_t left() const { return file_size_ - std::min(at_, file_size_); }

  // Takes `size` bytes, or fails when the file does not have them.
  const std::uint8_t* take(std::uint64_t size) {
    if (!ok_ || more_) return nullptr;
    if (size > left()) {
      fail();
      return nullptr;
    }
    if (at_ + size > bytes_.size()) {
      more_ = true;
      return nullptr;
    }
    const std::uint8_t* start = bytes_.data() + at_;
    at_ += size;
    return start;
  }

  std::uint32_t next_u32() {
    const std::uint8_t* p = take(4);
    if (p == nullptr) return 0;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
  }

  std::uint64_t next_u64() {
    const std::uint64_t high = next_u32();
    return (high << 32) | next_u32();
  }

  // A list's tag and count; the count is at most what the bytes left can
  // hold at `smallest_entry` bytes an entry.
  std::uint32_t list_header(std::uint32_t expected_tag, std::uint64_t smallest_entry) {
    const std::uint32_t tag = next_u32();
    const std::uint32_t count = next_u32();
    if (tag == tag_absent) {
      if (count != 0) fail();
      return 0;
    }
    if (tag != expected_tag || count > largest_non_negative || count > left() / smallest_entry) {
      fail();
      return 0;
    }
    return count;
  }

  void name() { take(padded_to_four(next_u32())); }

  std::uint64_t dimension_list() {
    const std::uint32_t count = list_header(tag_dimension, 12);
    for (std::uint32_t d = 0; d < count && ok_ && !more_; ++d) {
      name();
      if (next_u32() > largest_non_negative) fail();
    }
    return count;
  }

  void attribute_list() {
    const std::uint32_t count = list_header(tag_attribute, 16);
    for (std::uint32_t a = 0; a < count && ok_ && !more_; ++a) {
      name();
      const std::optional<std::uint64_t> size = type_size(next_u32());
      const std::uint32_t values = next_u32();
      if (!size || values > largest_non_negative) {
        fail();
        return;
      }
      take(padded_to_four(*size * values));
    }
  }

  void variable_list(std::uint64_t dimensions, bool offset64) {
    const std::uint32_t count = list_header(tag_variable, offset64 ? 32 : 28);
    for (std::uint32_t v = 0; v < count && ok_ && !more_; ++v) {
      name();
      const std::uint32_t rank = next_u32();
      if (rank > left() / 4) {
        fail();
        return;
      }
      for (std::uint32_t k = 0; k < rank && ok_ && !more_; ++k) {
        if (next_u32() >= dimensions) fail();
      }
      attribute_list();
      if (!type_size(next_u32())) fail();
      next_u32();  // vsize: the library's own rules; oversized variables store 2^32 - 1
      begins_.push_back(offset64 ? next_u64() : next_u32());
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t file_size_;
  std::uint64_t at_ = 0;
  bool ok_ = true;
  bool more_ = false;
  std::vector<std::uint64_t> begins_;
};

bool starts_like_classic(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 'C' && bytes[1] == 'D' && bytes[2] == 'F' &&
         (bytes[3] == 1 || bytes[3] == 2);
}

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

verdict check(std::span<const std::uint8_t> leading, std::uint64_t file_size) {
  if (!starts_like_classic(leading)) return verdict::sound;
  return header_walk(leading, file_size).run();
}

}  // namespace

bool classic_header_is_sound(std::span<const std::uint8_t> leading, std::uint64_t file_size) {
  return check(leading, file_size) == verdict::sound;
}

bool classic_header_is_sound(const char* path) {
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return true;  // the library reports why
  bool sound = true;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto file_size = static_cast<std::uint64_t>(status.st_size);
    // Most headers fit the first read; a longer one is read again in full.
    for (std::uint64_t wanted = std::min(first_read_bytes, file_size);;
         wanted = std::min(wanted * 16, file_size)) {
      const auto leading = read_leading(descriptor, wanted);
      if (!leading) break;
      const verdict answer = check(*leading, file_size);
      if (answer != verdict::needs_more_bytes || wanted == file_size) {
        sound = answer != verdict::broken;
        break;
      }
    }
  }
  ::close(descriptor);
  return sound;
}

}  // namespace sohc
