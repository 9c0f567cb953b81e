// The shared memory of a reader and its owner: its pages mapped for
// writing in one call, wherever a span of it begins.
#include "common/shared_segment.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace sohc {
namespace {

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Writes a byte in each page of [begin, end). Not instrumented: under
// AddressSanitizer each write would first read its shadow memory, whose
// own first faults (a shadow page for each eight) are not the segment's.
__attribute__((no_sanitize_address)) void touch_each_page(volatile std::byte* bytes,
                                                          std::size_t begin, std::size_t end,
                                                          std::size_t page) {
  for (std::size_t at = begin; at < end; at += page) bytes[at] = std::byte{1};
}

// Where the call is there (Linux 5.14 and later), a span that begins
// inside a page (as each field's values do, after the header) is mapped
// whole: writing every page of it afterwards faults no more than a few
// times, where it would fault once a page otherwise.
TEST(SharedSegment, PopulatesASpanThatBeginsInsideAPageInOneCall) {
  constexpr std::size_t pages = 256;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  auto segment = shared_segment::make((pages + 1) * page);
  ASSERT_TRUE(segment);
  auto* bytes = static_cast<volatile std::byte*>(segment->data());
  const std::size_t offset = page / 2 + 36;  // as unaligned as a field's may be
  if (!populate_for_writing(segment->data(), 1) && errno == EINVAL) {
    GTEST_SKIP() << "the kernel has no MADV_POPULATE_WRITE";
  }
  ASSERT_TRUE(populate_for_writing(static_cast<std::byte*>(segment->data()) + offset,
                                   pages * page - offset))
      << "the span's pages were not mapped";
  const long before = minor_faults();
  touch_each_page(bytes, offset, pages * page, page);
  EXPECT_LT(minor_faults() - before, 8) << "a fault a page: the span was not mapped";
}

}  // namespace
}  // namespace sohc
