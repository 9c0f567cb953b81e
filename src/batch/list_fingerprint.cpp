/*
 * Boils a list of directory names down to its length and a SHA-256 digest, and recognises such
 * text by its form alone, with no list to compare it with.
 */
#include "batch/list_fingerprint.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "batch/sha256.hpp"

namespace sohc::batch {
namespace {

constexpr std::string_view hash_name = ":sha256:";
constexpr std::size_t digest_digits = 64;

}  // namespace

std::string list_fingerprint(const std::vector<std::string>& directories) {
  sha256 hash;
  for (const std::string& directory : directories) {
    hash.add(directory);
    // The line feed marks where a name ends: without it the lists "ab", "c" and "a", "bc" would
    // hash alike.
    hash.add("\n");
  }
  return std::to_string(directories.size()) + std::string(hash_name) + hash.hex_digest();
}

bool is_list_fingerprint(std::string_view text) {
  const std::size_t name = text.find(hash_name);
  if (name == std::string_view::npos) return false;
  std::uint64_t length = 0;
  const std::string_view length_text = text.substr(0, name);
  const auto [stop, error] =
      std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
  const std::string_view digest = text.substr(name + hash_name.size());
  // Writing the number again refuses spellings list_fingerprint never gives: "007" parses as 7,
  // whose text is "7", so it fails.
  return !length_text.empty() && error == std::errc() &&
         stop == length_text.data() + length_text.size() && std::to_string(length) == length_text &&
         digest.size() == digest_digits && std::all_of(digest.begin(), digest.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace sohc::batch
