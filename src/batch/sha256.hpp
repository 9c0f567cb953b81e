// SHA-256 (FIPS 180-4), for the fingerprint a summary keeps of its list:
// one that the system's own tools compute alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sohc::batch {

class sha256 {
 public:
  sha256();
  void add(std::string_view bytes);
  // The digest in lower-case hexadecimal; the hash takes nothing after it.
  std::string hex_digest();

 private:
  static constexpr std::size_t block_size = 64;
  void compress(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, block_size> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_bytes_ = 0;
};

}  // namespace sohc::batch
