/*
 * Feeds the names to one running hash in list order; the line feeds keep "ab", "c" apart from "a",
 * "bc".
 */
#include "batch/list_fingerprint.hpp"

#include "batch/sha256.hpp"
#include "summary/summary_cells.hpp"

namespace sohc::batch {

std::string list_fingerprint(const std::vector<std::string>& directories) {
  sha256 hash;
  for (const std::string& directory : directories) {
    hash.add(directory);
    hash.add("\n");
  }
  return list_cell(directories.size(), hash.hex_digest());
}

}  // namespace sohc::batch
