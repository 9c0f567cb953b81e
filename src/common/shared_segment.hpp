// Memory shared with a program this process starts: a System V shared
// memory segment, which (unlike a memory file) no file-size limit bounds,
// and which the started program attaches by its number. The segment is
// marked for removal as soon as it is made: it goes when the last process
// attached to it detaches or ends, whatever ends them.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace sohc {

class shared_segment {
 public:
  // A new zero-filled segment of `size` bytes, attached here; nothing
  // (errno set) when the system cannot make one.
  static std::optional<shared_segment> make(std::size_t size);
  // Attaches the whole segment `id`, if it holds at least `size` bytes.
  static std::optional<shared_segment> attach(int id, std::size_t size);

  shared_segment(shared_segment&& other) noexcept
      : id_(other.id_), start_(std::exchange(other.start_, nullptr)), size_(other.size_) {}
  shared_segment& operator=(shared_segment&&) = delete;
  shared_segment(const shared_segment&) = delete;
  shared_segment& operator=(const shared_segment&) = delete;
  ~shared_segment();

  int id() const { return id_; }
  void* data() const { return start_; }
  std::size_t size() const { return size_; }
  template <class T>
  T& as() const {
    return *static_cast<T*>(start_);
  }

 private:
  shared_segment(int id, void* start, std::size_t size) : id_(id), start_(start), size_(size) {}

  int id_;
  void* start_;
  std::size_t size_;
};

// Maps the pages that hold [start, start + size) for writing, in one call
// instead of a fault each; whether the system did. Only a speed-up: where
// it cannot (before Linux 5.14), the pages fault in as they are used.
bool populate_for_writing(void* start, std::size_t size);

}  // namespace sohc
