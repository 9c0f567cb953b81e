/*
 * Keeps one process-wide name pointer, uncopied, so the caller's string must outlive it.
 */
#include "common/program_name.hpp"

namespace sohc {
namespace {
const char* current_name = "sohc_stats";
}  // namespace

const char* program_name() {
  return current_name;
}

void set_program_name(const char* name) {
  current_name = name;
}

}  // namespace sohc
