/*
 * Makes anonymous, zero-filled mappings and unmaps them through their single owner; a failed mmap,
 * as for size zero, gives nothing.
 */
#include "common/memory_mapping.hpp"

#include <sys/mman.h>

namespace sohc {

std::optional<memory_mapping> memory_mapping::shared_zeroed(std::size_t size) {
  // MAP_SHARED lets a process and the children it forks later see each other's writes; a private
  // mapping would be copied on write.
  void* start = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return std::nullopt;
  return memory_mapping(start, size);
}

std::optional<memory_mapping> memory_mapping::private_zeroed(std::size_t size) {
  void* start = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return std::nullopt;
  // Only a speed-up: touching a large buffer the first time then costs a
  // few faults instead of thousands.
  ::madvise(start, size, MADV_HUGEPAGE);
  return memory_mapping(start, size);
}

memory_mapping& memory_mapping::operator=(memory_mapping&& other) noexcept {
  if (this != &other) {
    release();
    // The source is left null, so its destructor unmaps nothing.
    start_ = std::exchange(other.start_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

memory_mapping::~memory_mapping() {
  release();
}

void memory_mapping::release() noexcept {
  if (start_ != nullptr) ::munmap(start_, size_);
  // Null marks an empty owner, which makes a second release do nothing.
  start_ = nullptr;
  size_ = 0;
}

}  // namespace sohc
