// An open file descriptor with one owner, closed when the owner ends.
#pragma once

#include <optional>
#include <utility>

namespace sohc {

class descriptor {
 public:
  static constexpr int none = -1;

  descriptor() = default;
  explicit descriptor(int number) noexcept : number_(number) {}
  descriptor(descriptor&& other) noexcept : number_(std::exchange(other.number_, none)) {}
  descriptor& operator=(descriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.number_, none));
    return *this;
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { reset(); }

  int get() const { return number_; }
  bool is_open() const { return number_ != none; }
  // Closes what is held (if anything) and holds `number` instead.
  void reset(int number = none) noexcept;

 private:
  int number_ = none;
};

struct pipe_ends {
  descriptor read;
  descriptor write;
};

// A pipe whose ends close on exec; nothing (errno set) when the system
// cannot make one.
std::optional<pipe_ends> make_pipe();

}  // namespace sohc
