// Anonymous memory mapped for one owner and unmapped when the owner ends.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace sohc {

class memory_mapping {
 public:
  // Zero-filled memory that every process forked later shares with this
  // one. Nothing (errno set) when the system cannot map it.
  static std::optional<memory_mapping> shared_zeroed(std::size_t size);
  // Zero-filled memory of this process's own, which the kernel may back
  // with large pages (for a large buffer touched once, front to back).
  static std::optional<memory_mapping> private_zeroed(std::size_t size);

  memory_mapping(memory_mapping&& other) noexcept
      : start_(std::exchange(other.start_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  memory_mapping& operator=(memory_mapping&& other) noexcept;
  memory_mapping(const memory_mapping&) = delete;
  memory_mapping& operator=(const memory_mapping&) = delete;
  ~memory_mapping();

  void* data() const { return start_; }
  std::size_t size() const { return size_; }
  template <class T>
  T& as() const {
    return *static_cast<T*>(start_);
  }

 private:
  memory_mapping(void* start, std::size_t size) : start_(start), size_(size) {}
  void release() noexcept;

  void* start_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace sohc
