#include "common/shared_segment.hpp"

#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>

namespace sohc {
namespace {

constexpr int owner_only = 0600;

// shmat's answer to a failure is the address (void*) -1.
bool attached(const void* start) {
  return reinterpret_cast<std::intptr_t>(start) != -1;
}

}  // namespace

std::optional<shared_segment> shared_segment::make(std::size_t size) {
  const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | IPC_EXCL | owner_only);
  if (id < 0) return std::nullopt;
  void* start = ::shmat(id, nullptr, 0);
  // Removed as soon as no process is attached; Linux lets a process attach
  // a segment marked so, as long as it is there.
  ::shmctl(id, IPC_RMID, nullptr);
  if (!attached(start)) return std::nullopt;
  return shared_segment(id, start, size);
}

std::optional<shared_segment> shared_segment::attach(int id, std::size_t size) {
  shmid_ds status{};
  if (::shmctl(id, IPC_STAT, &status) != 0 || status.shm_segsz < size) return std::nullopt;
  void* start = ::shmat(id, nullptr, 0);
  if (!attached(start)) return std::nullopt;
  return shared_segment(id, start, status.shm_segsz);
}

shared_segment::~shared_segment() {
  if (start_ != nullptr) ::shmdt(start_);
}

bool populate_for_writing(void* start, std::size_t size) {
  if (size == 0) return true;
  // The call takes whole pages from a page's start: the span's first page
  // is taken from its start, whatever lies before the span on it.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t aligned = first / page * page;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a page's start, as the call takes it
  return ::madvise(reinterpret_cast<void*>(aligned), size + (first - aligned),
                   MADV_POPULATE_WRITE) == 0;
}

}  // namespace sohc
