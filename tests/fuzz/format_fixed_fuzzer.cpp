// Fuzz target: format_fixed for any double in both shapes of the tool, and
// the dump formatter for any float, against the C library's printf with the
// tool's sign and asterisk rules on top.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/dump_value_format.hpp"
#include "output/format_fixed.hpp"
#include "reference_format.hpp"

namespace {

void expect_same(const std::string& actual, const std::string& expected) {
  if (actual != expected) {
    std::fprintf(stderr, "\"%s\" instead of \"%s\"\n", actual.c_str(), expected.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double value = 0;
  std::memcpy(&value, data, sizeof value);
  if (std::isfinite(value)) {
    expect_same(sohc::format_fixed(value, 10, 2), sohc::testing::reference_fixed(value, 10, 2));
    expect_same(sohc::format_fixed(value, 14, 5), sohc::testing::reference_fixed(value, 14, 5));
  }
  float single = 0;
  std::memcpy(&single, data, sizeof single);
  char dump[sohc::dump_field_width];
  sohc::put_dump_value(dump, single);
  expect_same(std::string(dump, sizeof dump),
              sohc::format_fixed(static_cast<double>(single), sohc::dump_field_width,
                                 sohc::dump_field_decimals));
  if (std::isfinite(single)) {
    expect_same(std::string(dump, sizeof dump),
                sohc::testing::reference_fixed(static_cast<double>(single), 10, 2));
  }
  return 0;
}
