// The fields' and records' words of a summary's reading cell, read back:
// a series joined from several runs' ranges reads as the series it is,
// however long.
#include "summary/summary_fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sohc {
namespace {

TEST(SummaryFields, TheRecordsWordReadsBackAndIsReplacedAlone) {
  struct reading_case {
    std::string reading;
    record_rows rows;
    std::uint64_t first;
    std::optional<std::uint64_t> last;
    std::string without;  // with_records_word(reading, none)
  };
  const reading_case cases[] = {
      {"fields sst records 0:40001 decoded whole-grid", record_rows::series, 0, 40001,
       "fields sst decoded whole-grid"},
      {"records all decoded", record_rows::series, 0, std::nullopt, "decoded"},
      {"fields sst records 3:5", record_rows::series, 3, 5, "fields sst"},
      {"decoded record 2", record_rows::one_set, 0, std::nullopt, "decoded record 2"},
      {"fields sst records 5:3 decoded", record_rows::unreadable, 0, std::nullopt,
       "fields sst decoded"},
      {"records 03:5", record_rows::unreadable, 0, std::nullopt, ""},
  };
  for (const reading_case& c : cases) {
    SCOPED_TRACE(c.reading);
    const reading_records read = records_of_reading(c.reading);
    EXPECT_EQ(read.rows, c.rows);
    if (c.rows == record_rows::series) {
      EXPECT_EQ(read.range.first, c.first);
      EXPECT_EQ(read.range.last, c.last);
      EXPECT_EQ(with_records_word(with_records_word(c.reading, std::nullopt), read.range),
                c.reading);
    }
    EXPECT_EQ(with_records_word(c.reading, std::nullopt), c.without);
  }
}

}  // namespace
}  // namespace sohc
