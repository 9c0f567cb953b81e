/*
 * Formats floats as text lines in a stack buffer and hands it to the output file block by block.
 * Both append forms run the same loop and leave the file open, while write_field_dump creates and
 * closes its own.
 */
#include "output/field_dump_writer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "output/dump_value_format.hpp"
#include "output/output_file.hpp"

namespace sohc {
namespace {

constexpr std::size_t full_record_bytes = dump_values_per_record * dump_field_width + 1;
// Whole records are built here and written in large blocks (about 100 KiB).
constexpr std::size_t records_per_block = 1024;

// Returns the position just past the newline; the caller must have made room for count *
// dump_field_width + 1 bytes.
char* put_record(char* out, const float* values, int count) {
  for (int k = 0; k < count; ++k) {
    put_dump_value(out, values[k]);
    out += dump_field_width;
  }
  *out++ = '\n';
  return out;
}

}  // namespace

void write_field_dump(std::span<const float> values, const char* dump_file, const char* program) {
  output_file file = output_file::create(dump_file, program);
  append_field_dump(values, file);
  file.close();
}

void append_field_dump(std::span<const float> values, output_file& file) {
  append_field_dump(values, file, [] {});
}

void append_field_dump(std::span<const float> values, output_file& file,
                       const std::function<void()>& between_blocks) {
  std::array<char, records_per_block * full_record_bytes> block;
  char* const block_end = block.data() + block.size();
  char* out = block.data();
  const std::size_t total = values.size();
  for (std::size_t first = 0; first < total; first += dump_values_per_record) {
    // Tested before each record, so 1024 full records of 101 bytes fill the 103424-byte block
    // exactly.
    if (block_end - out < static_cast<std::ptrdiff_t>(full_record_bytes)) {
      file.write(std::string_view(block.data(), static_cast<std::size_t>(out - block.data())));
      between_blocks();
      out = block.data();
    }
    // 25 values give counts of 10, 10 and 5, the last line being 51 bytes.
    const std::size_t count = std::min<std::size_t>(total - first, dump_values_per_record);
    out = put_record(out, values.data() + first, static_cast<int>(count));
  }
  // Holds at least one record unless values is empty; between_blocks does not follow it.
  file.write(std::string_view(block.data(), static_cast<std::size_t>(out - block.data())));
}

}  // namespace sohc
