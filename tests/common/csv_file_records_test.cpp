// CSV read from a file a block at a time gives what the whole text read at
// once gives, record for record and fault for fault, wherever the blocks
// end: inside a quoted field, a doubled quote or a line end.
#include "common/csv_file_records.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/descriptor.hpp"

namespace sohc {
namespace {

// Each record as fields, text and line, then the fault that ended the
// reading, if one did.
struct reading {
  std::vector<std::vector<std::string>> fields;
  std::vector<std::string> texts;
  std::vector<std::size_t> lines;
  std::string fault;

  bool operator==(const reading&) const = default;
};

template <class Records>
reading read_all(Records& records) {
  reading read;
  csv_record record;
  try {
    while (records.next(record)) {
      read.fields.push_back(record.fields);
      read.texts.emplace_back(record.text);
      read.lines.push_back(record.line);
    }
  } catch (const csv_error& e) {
    read.fault = e.what();
  }
  return read;
}

TEST(CsvFileRecords, ReadInBlocksAsTheWholeText) {
  const std::string texts[] = {
      "a,b,c\n1,2,3\n",
      "name,note\n\"two\nlines\",\"a \"\"quoted\"\" word\"\nplain,\"\"\n",
      "x\n\"\"\"\"\n\"\n\"\n",
      "a,b\n1,2",                     // no line end at the end
      "a,b\n\"open,2\n3,4\n",         // a quote never closed
      "a,b\n1,x\"y\n3,4\n5,\"6\"\n",  // a quote inside an unquoted field
      "a,b\n\"1\"x,2\n\"3\n4\"\n",    // text after a closing quote
      "a,b\n1,2,3,4,5\n6\n",          // wider than the widest
      "",
  };
  constexpr std::size_t widest = 4;
  for (const std::string& text : texts) {
    csv_records whole(text, widest);
    const reading expected = read_all(whole);
    for (const std::size_t block : {1U, 2U, 3U, 7U, 4096U}) {
      SCOPED_TRACE(testing::Message() << text << " in blocks of " << block);
      const descriptor file(memfd_create("csv", MFD_CLOEXEC));
      ASSERT_TRUE(file.is_open());
      ASSERT_EQ(write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ASSERT_EQ(lseek(file.get(), 0, SEEK_SET), 0);
      csv_file_records records(file.get(), widest, block);
      EXPECT_EQ(records.start(3), text.substr(0, 3));
      EXPECT_EQ(read_all(records), expected);
    }
  }
}

}  // namespace
}  // namespace sohc
