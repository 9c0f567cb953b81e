// One-off check: the dump's fast formatter against the exact general
// formatter on every one of the 2^32 single-precision bit patterns.
// Prints the number of patterns checked and of mismatches (the first few
// shown), and exits 1 on any mismatch. Splits the range over the cores.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "output/dump_value_format.hpp"
#include "output/format_fixed.hpp"

namespace {

std::atomic<std::uint64_t> mismatches{0};

void check_range(std::uint64_t first, std::uint64_t last) {
  char fast[sohc::dump_field_width];
  char exact[sohc::dump_field_width];
  for (std::uint64_t bits = first; bits < last; ++bits) {
    const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    sohc::put_dump_value(fast, value);
    sohc::format_fixed_to(exact, static_cast<double>(value), sohc::dump_field_width,
                          sohc::dump_field_decimals);
    if (std::memcmp(fast, exact, sizeof fast) != 0 && mismatches++ < 10) {
      std::printf("mismatch at 0x%08llx: \"%.10s\" instead of \"%.10s\"\n",
                  static_cast<unsigned long long>(bits), fast, exact);
    }
  }
}

}  // namespace

int main() {
  constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
  const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back(check_range, patterns * w / workers, patterns * (w + 1) / workers);
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("%llu patterns checked, %llu mismatches\n", static_cast<unsigned long long>(patterns),
              static_cast<unsigned long long>(mismatches.load()));
  return mismatches.load() == 0 ? 0 : 1;
}
