/*
 * Picks a prefix by the step that failed, then appends the separator every step shares and the
 * library's text unchanged.
 */
#include "reader/dataset_failure.hpp"

#include "common/diagnostic.hpp"

namespace sohc {

std::string dataset_failure_line(dataset_step step, std::string_view text, const char* path,
                                 int dataset_id) {
  std::string line;
  switch (step) {
    case dataset_step::open:
      line = "ncopen: filename " + quoted(path);
      break;
    case dataset_step::lookup:
      line = "ncvarid: ncid " + std::to_string(dataset_id);
      break;
    case dataset_step::read:
      // The detail is empty here, so the line begins "NCVGT: : ".
      line = "NCVGT: ";
      break;
  }
  line += ": ";
  line += text;
  return line;
}

}  // namespace sohc
