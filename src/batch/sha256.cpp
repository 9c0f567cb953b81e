#include "batch/sha256.hpp"

#include <bit>
#include <cstring>

namespace sohc::batch {
namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes, and of the square roots of the first 8.
constexpr std::array<std::uint32_t, 64> round_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
constexpr std::array<std::uint32_t, 8> initial_state = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr std::size_t length_bytes = 8;
constexpr unsigned char end_mark = 0x80;

std::uint32_t big_endian_word(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24U) | (std::uint32_t{bytes[1]} << 16U) |
         (std::uint32_t{bytes[2]} << 8U) | std::uint32_t{bytes[3]};
}

}  // namespace

sha256::sha256() : state_(initial_state) {}

void sha256::add(std::string_view bytes) {
  total_bytes_ += bytes.size();
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t taken = std::min(left, block_size - pending_size_);
    std::memcpy(pending_.data() + pending_size_, next, taken);
    pending_size_ += taken;
    next += taken;
    left -= taken;
    if (pending_size_ == block_size) {
      compress(pending_.data());
      pending_size_ = 0;
    }
  }
}

std::string sha256::hex_digest() {
  const std::uint64_t bits = total_bytes_ * 8;
  const unsigned char mark = end_mark;
  add(std::string_view(reinterpret_cast<const char*>(&mark), 1));
  const unsigned char zero = 0;
  while (pending_size_ != block_size - length_bytes) {
    add(std::string_view(reinterpret_cast<const char*>(&zero), 1));
  }
  std::array<unsigned char, length_bytes> length{};
  for (std::size_t k = 0; k < length_bytes; ++k) {
    length[k] = static_cast<unsigned char>(bits >> (8 * (length_bytes - 1 - k)));
  }
  add(std::string_view(reinterpret_cast<const char*>(length.data()), length.size()));
  constexpr std::string_view digits = "0123456789abcdef";
  std::string hex;
  for (const std::uint32_t word : state_) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(word >> shift) & 0xFU];
  }
  return hex;
}

void sha256::compress(const unsigned char* block) {
  std::array<std::uint32_t, 64> schedule{};
  for (std::size_t k = 0; k < 16; ++k) schedule[k] = big_endian_word(block + 4 * k);
  for (std::size_t k = 16; k < schedule.size(); ++k) {
    const std::uint32_t s0 =
        std::rotr(schedule[k - 15], 7) ^ std::rotr(schedule[k - 15], 18) ^ (schedule[k - 15] >> 3U);
    const std::uint32_t s1 =
        std::rotr(schedule[k - 2], 17) ^ std::rotr(schedule[k - 2], 19) ^ (schedule[k - 2] >> 10U);
    schedule[k] = schedule[k - 16] + s0 + schedule[k - 7] + s1;
  }
  auto [a, b, c, d, e, f, g, h] = state_;
  for (std::size_t k = 0; k < schedule.size(); ++k) {
    const std::uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t first = h + sum1 + choice + round_constants[k] + schedule[k];
    const std::uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t second = sum0 + majority;
    h = g;
    g = f;
    f = e;
    e = d + first;
    d = c;
    c = b;
    b = a;
    a = first + second;
  }
  const std::array<std::uint32_t, 8> worked = {a, b, c, d, e, f, g, h};
  for (std::size_t k = 0; k < state_.size(); ++k) state_[k] += worked[k];
}

}  // namespace sohc::batch
