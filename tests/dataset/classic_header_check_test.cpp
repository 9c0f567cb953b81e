/*
 * Holds check_classic_header to its three verdicts, sound, truncated and damaged, on NetCDF files
 * of the classic, 64-bit offset and 64-bit data variants. Most files are written with the NetCDF
 * library into a scratch directory of the test's own; those that should pass are also opened with
 * the library, so that the check is never stricter or laxer than its verdict claims. Most refusals
 * start from a file already found sound, which is then cut or has a few header bytes overwritten.
 * The check is reached by path or with bytes in memory plus their size, and in one test with a
 * block size too. The tests share helpers but no state.
 */
#include "dataset/classic_header_check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "netcdf_fixture.hpp"
#include "scratch_dir.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::file_format;
using testing::fixture_variable;
using testing::scratch_dir;

// One float field on the whole grid. The cut cases count back from the end of the file in this
// unit, so they need no knowledge of the header's length.
constexpr std::uint64_t field_bytes = std::uint64_t{grid_points} * sizeof(float);

// Goes through the overload that reads the file itself, where other tests pass bytes already in
// memory.
header_verdict verdict(const fs::path& path) {
  return check_classic_header(path.c_str());
}

// The bytes are unsigned here, so that header bytes of 0x80 and above compare and patch as
// written.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  const std::string text = testing::read_file(path);
  return {text.begin(), text.end()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  testing::write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Overwrites four bytes in the big-endian order the classic formats use: 0x0D becomes 00 00 00 0D.
// The vector is not grown, so `at` + 4 must lie within it.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k)
    bytes[at + static_cast<std::size_t>(k)] = (value >> (24 - 8 * k)) & 0xFF;
}

// A failed ASSERT returns only from this helper, not from the test that called it: the failure is
// recorded with the library's message, and the calls after it still run.
void check(int status) {
  ASSERT_EQ(status, NC_NOERR) << nc_strerror(status);
}

// NC_CLOBBER lets a test create its dataset again and again under one path, as the loops over
// formats do. Without a variant flag the library writes the classic format.
int create_mode(file_format format) {
  if (format == file_format::offset64) return NC_CLOBBER | NC_64BIT_OFFSET;
  if (format == file_format::cdf5) return NC_CLOBBER | NC_64BIT_DATA;
  return NC_CLOBBER;
}

const char* format_name(file_format format) {
  if (format == file_format::offset64) return "offset64";
  if (format == file_format::cdf5) return "cdf5";
  return "classic";
}

// Accepted, and the library opens it.
void expect_accepted(const fs::path& path) {
  // The verdict and the library are asked separately, so a failure shows which of the two turned
  // the file down.
  EXPECT_EQ(verdict(path), header_verdict::sound);
  int ncid = 0;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  nc_close(ncid);
}

// Makes `count` float variables, each of `records` records of 3 x 5 values, or 60 bytes a record.
// Their names come from testing::field_names, so `count` may not exceed its length. With 0 records
// the variables are defined but hold no data.
std::vector<fixture_variable> record_variables(std::size_t records, int count) {
  std::vector<fixture_variable> variables;
  for (int k = 0; k < count; ++k) {
    variables.push_back({testing::field_names[static_cast<std::size_t>(k)],
                         {records, 3, 5},
                         NC_FLOAT,
                         true,
                         [](std::size_t i) { return static_cast<double>(i); }});
  }
  return variables;
}

TEST(ClassicHeaderCheck, AcceptsEveryDatasetTheLibraryReads) {
  const scratch_dir dir;
  // The shapes and types include sizes that need padding: the formats round a variable's size up
  // to a multiple of four, so 154,481 values of NC_BYTE take 154,484 bytes, and a scalar byte
  // takes 4. A check that counted unpadded sizes, or expected padding where none is, would differ
  // here.
  std::vector<std::pair<std::string, std::vector<fixture_variable>>> datasets = {
      {"standard", testing::standard_variables()},
      {"twelve records", {{"ohc", {12, 241, 641}}}},
      {"larger grid", {{"sst", {1, 300, 700}}}},
      {"two dimensions", {{"ssha", {241, 641}}}},
      {"other types",
       {{"ohc", {1, 241, 641}, NC_CHAR},
        {"sst", {1, 241, 641}, NC_SHORT},
        {"ssha", {1, 241, 641}, NC_DOUBLE},
        {"omld", {154481}, NC_BYTE},
        {"rank4", {1, 1, 2, 3}, NC_INT}}},
      {"scalars", {{"a", {}, NC_DOUBLE}, {"b", {}, NC_BYTE}, {"c", {2}, NC_SHORT}}},
      {"no variables", {}},
  };
  // Twelve datasets: none, one or several records, each with one to four variables, so that the
  // record size is summed over differing numbers of variables and multiplied by zero as well.
  for (const std::size_t records : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    for (int count = 1; count <= 4; ++count) {
      datasets.push_back({std::to_string(records) + " records of " + std::to_string(count),
                          record_variables(records, count)});
    }
  }
  // Record variables without records must add nothing to the extent the fixed fields need.
  auto fixed_beside_records = testing::standard_variables();
  for (fixture_variable& v : record_variables(0, 2)) {
    // A name may occur only once in a dataset, and these variables take theirs from the same field
    // names as the fixed ones.
    v.name += "_time";
    fixed_beside_records.push_back(v);
  }
  datasets.push_back({"fixed fields beside empty record variables", fixed_beside_records});

  for (const auto& [name, variables] : datasets) {
    for (const file_format format : testing::classic_formats) {
      SCOPED_TRACE(name + " " + format_name(format));
      const fs::path path = dir / "dataset.nc";
      testing::write_dataset(path, variables, format);
      expect_accepted(path);
      // A file longer than its extent is fine.
      std::vector<std::uint8_t> longer = bytes_of(path);
      longer.resize(longer.size() + 1000, 0xEE);
      write_bytes(path, longer);
      expect_accepted(path);
    }
  }
  // The sample dataset in every variant, with coordinates and attributes.
  for (const char* format : {"classic", "offset64", "cdf5"}) {
    SCOPED_TRACE(format);
    const fs::path sample = dir / "sample.nc";
    ASSERT_EQ(std::system((std::string(SOHC_SAMPLE_GENERATOR) + " --format " + format + " " +
                           sample.string())
                              .c_str()),
              0);
    expect_accepted(sample);
  }
  // Only the files named as seeds are valid; the directory also holds files that must be refused,
  // which the last test reads.
  for (const auto& entry : fs::directory_iterator(SOHC_FUZZ_CASES "/dataset")) {
    if (entry.path().filename().string().starts_with("seed_")) {
      SCOPED_TRACE(entry.path().string());
      expect_accepted(entry.path());
    }
  }
}

TEST(ClassicHeaderCheck, AcceptsAttributesOfEveryTypeAndARecordDimensionDefinedLast) {
  const scratch_dir dir;
  for (const file_format format : testing::classic_formats) {
    SCOPED_TRACE(format_name(format));
    const fs::path path = dir / "dataset.nc";
    int ncid = 0;
    check(nc_create(path.c_str(), create_mode(format), &ncid));
    // The type numbers run on without a gap from NC_BYTE. The older variants end at NC_DOUBLE, six
    // types; the 64-bit data variant adds the unsigned and 64-bit integers up to NC_UINT64, eleven
    // in all.
    const nc_type last_type = format == file_format::cdf5 ? NC_UINT64 : NC_DOUBLE;
    const double values[3] = {1, 2, 3};
    for (nc_type type = NC_BYTE; type <= last_type; ++type) {
      const std::string name = "attribute_" + std::to_string(type);
      // Text needs its own call, because the library does not convert numbers to NC_CHAR. The
      // lengths make the check skip padding: five characters fill 8 bytes, three values of NC_BYTE
      // fill 4 and three of NC_SHORT fill 8.
      if (type == NC_CHAR) {
        check(nc_put_att_text(ncid, NC_GLOBAL, name.c_str(), 5, "abcde"));
      } else {
        check(nc_put_att_double(ncid, NC_GLOBAL, name.c_str(), type, 3, values));
      }
    }
    // The ids are stored out of order on purpose: a variable must name the record dimension first,
    // though here it is defined last. The array ends up as 2, 0, 1, so the check cannot take the
    // record dimension to be id 0.
    int dims[3];
    check(nc_def_dim(ncid, "x", 5, &dims[1]));
    check(nc_def_dim(ncid, "y", 3, &dims[2]));
    check(nc_def_dim(ncid, "time", NC_UNLIMITED, &dims[0]));
    int a = 0;
    int b = 0;
    // One record of `a` is 15 shorts, 30 bytes padded to 32, and one of `b` is 5 bytes padded to
    // 8, so the records lie 40 bytes apart.
    check(nc_def_var(ncid, "a", NC_SHORT, 3, dims, &a));
    check(nc_def_var(ncid, "b", NC_BYTE, 2, dims, &b));
    check(nc_enddef(ncid));
    // Writing at index 1 makes two records; the library fills the first.
    const std::size_t start[3] = {1, 0, 0};
    const std::size_t count[3] = {1, 5, 3};
    const short cells[15] = {};
    check(nc_put_vara_short(ncid, a, start, count, cells));
    check(nc_close(ncid));
    expect_accepted(path);
  }
}

// Sparse files whose sizes and counts lie beyond what a signed 32-bit
// number holds; their data is never written, so they take no disk space.
TEST(ClassicHeaderCheck, AcceptsLargeCountsTheFormatAllows) {
  const scratch_dir dir;
  const fs::path path = dir / "large.nc";
  // Each `define` starts in define mode. Those that only define leave ending it to nc_close; the
  // one that writes a value must call nc_enddef first.
  struct large_case {
    const char* name;
    std::function<void(int)> define;  // given the dataset in define mode
  };
  const large_case cases[] = {
      {"a dimension of 3,000,000,000",
       [](int ncid) {
         int dim = 0;
         int var = 0;
         check(nc_def_dim(ncid, "big", 3'000'000'000UL, &dim));
         check(nc_def_var(ncid, "bytes", NC_BYTE, 1, &dim, &var));
       }},
      {"a last variable too large for vsize",
       [](int ncid) {
         int dims[2];
         int var = 0;
         check(nc_def_dim(ncid, "x", 4, &dims[0]));
         check(nc_def_dim(ncid, "big", 1'100'000'000UL, &dims[1]));
         check(nc_def_var(ncid, "small", NC_FLOAT, 1, &dims[0], &var));
         // 1,100,000,000 floats are 4,400,000,000 bytes, more than a 32-bit vsize can state. The
         // 64-bit offset variant allows this only for the last fixed-size variable, so the order
         // of these definitions matters.
         check(nc_def_var(ncid, "large", NC_FLOAT, 1, &dims[1], &var));
       }},
      {"data beginning beyond 4 GiB",
       [](int ncid) {
         int dims[2];
         int var = 0;
         check(nc_def_dim(ncid, "big", 3'000'000'000UL, &dims[0]));
         check(nc_def_dim(ncid, "x", 4, &dims[1]));
         check(nc_def_var(ncid, "first", NC_BYTE, 1, &dims[0], &var));
         check(nc_def_var(ncid, "second", NC_BYTE, 1, &dims[0], &var));
         // The two variables before it take 6,000,000,000 bytes, so its data begins past 2^32 =
         // 4,294,967,296 and the offset needs eight bytes. The classic variant has four, which is
         // why it is not among the formats below.
         check(nc_def_var(ncid, "beyond", NC_FLOAT, 1, &dims[1], &var));
       }},
      {"more than 2^31 records",
       [](int ncid) {
         int dim = 0;
         int var = 0;
         check(nc_def_dim(ncid, "time", NC_UNLIMITED, &dim));
         check(nc_def_var(ncid, "r", NC_BYTE, 1, &dim, &var));
         check(nc_enddef(ncid));
         // Indices start at 0, so this one value makes 2,147,483,651 records, three more than
         // 2^31. As the only record variable, `r` has its one-byte records packed without padding.
         const std::size_t index = 2'147'483'650UL;
         const signed char value = 7;
         check(nc_put_var1_schar(ncid, var, &index, &value));
       }},
  };
  for (const file_format format : {file_format::offset64, file_format::cdf5}) {
    for (const large_case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + format_name(format));
      int ncid = 0;
      check(nc_create(path.c_str(), create_mode(format), &ncid));
      // Must come before the data section is laid out: with filling on, the library would write
      // gigabytes of fill values and the files would no longer be sparse.
      check(nc_set_fill(ncid, NC_NOFILL, nullptr));
      c.define(ncid);
      check(nc_close(ncid));
      expect_accepted(path);
    }
  }
}

// A header of any length is walked in blocks: the verdict is the same
// wherever a block ends, inside a dimension, an attribute's name or value or
// a variable's entry. With blocks of 1 to 97 bytes, a block ends at every
// byte of a small header; cut files keep their verdicts too.
TEST(ClassicHeaderCheck, GivesTheSameVerdictWhereverABlockEnds) {
  const scratch_dir dir;
  const fs::path path = dir / "blocks.nc";
  for (const file_format format : testing::classic_formats) {
    SCOPED_TRACE(format_name(format));
    int ncid = 0;
    check(nc_create(path.c_str(), create_mode(format), &ncid));
    // 46 characters, padded to 48 in the file, so that some blocks end inside the padding too.
    const std::string title = "a title of some length, not a multiple of four";
    check(nc_put_att_text(ncid, NC_GLOBAL, "title", title.size(), title.data()));
    int dims[3] = {};
    check(nc_def_dim(ncid, "time", NC_UNLIMITED, &dims[0]));
    check(nc_def_dim(ncid, "latitude_of_the_grid", 7, &dims[1]));
    check(nc_def_dim(ncid, "x", 5, &dims[2]));
    for (const char* name : {"ohc", "sea_surface_temperature"}) {
      int var = 0;
      check(nc_def_var(ncid, name, NC_FLOAT, 3, dims, &var));
      check(nc_put_att_text(ncid, var, "units", 5, "deg C"));
      const double range[2] = {-2.5, 35.25};
      check(nc_put_att_double(ncid, var, "valid_range", NC_DOUBLE, 2, range));
    }
    int fixed = 0;
    check(nc_def_var(ncid, "lat", NC_DOUBLE, 1, &dims[1], &fixed));
    check(nc_enddef(ncid));
    const std::vector<double> latitudes(7, 1.5);
    check(nc_put_var_double(ncid, fixed, latitudes.data()));
    const std::size_t start[3] = {1, 0, 0};
    const std::size_t count[3] = {1, 7, 5};
    const std::vector<float> values(35, 2.0F);
    // Variable 0 is the first one defined, `ohc`. Writing its second record gives the file two
    // records, and their data, the last in the file, follows that of the fixed `lat`.
    check(nc_put_vara_float(ncid, 0, start, count, values.data()));
    check(nc_close(ncid));

    const std::vector<std::uint8_t> whole = bytes_of(path);
    // The last record holds 140 bytes for each of the two record variables, so taking 20 off the
    // end leaves the header whole and cuts only data. At 150 bytes the header itself is
    // incomplete. The two cuts therefore need different verdicts.
    const std::vector<std::uint8_t> cut_in_data(whole.begin(), whole.end() - 20);
    const std::vector<std::uint8_t> cut_in_header(whole.begin(), whole.begin() + 150);
    for (const auto& [bytes, expected] : {std::pair{whole, header_verdict::sound},
                                          std::pair{cut_in_data, header_verdict::truncated},
                                          std::pair{cut_in_header, header_verdict::damaged}}) {
      // The second argument stays the true size throughout; only the block changes, so a differing
      // verdict can only come from how the header is carried over from one block to the next.
      for (std::size_t block = 1; block <= 97; ++block) {
        ASSERT_EQ(check_classic_header(bytes, bytes.size(), block), expected)
            << bytes.size() << " bytes in blocks of " << block;
      }
    }
  }
}

// Headers longer than a block, as CF files with many variables or long
// attributes have them: each accepted, and read as the library reads it.
TEST(ClassicHeaderCheck, ReadsHeadersLongerThanABlock) {
  struct long_header {
    const char* name;
    int stations;         // small variables, each with three CF attributes
    std::size_t comment;  // the length of one long text attribute
  };
  const long_header cases[] = {
      {"1,200 station variables", 1200, 0},
      {"a comment of 70,000 bytes", 0, 70'000},
      {"a comment ending just past a block", 0, header_block_bytes - 120},
      {"stations past two blocks", 2600, 5'000},
  };
  const scratch_dir dir;
  const fs::path path = dir / "sohc_all.nc";
  for (const file_format format : testing::classic_formats) {
    for (const long_header& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + format_name(format));
      int ncid = 0;
      check(nc_create(path.c_str(), create_mode(format), &ncid));
      if (c.comment > 0) {
        const std::string comment(c.comment, 'c');
        check(nc_put_att_text(ncid, NC_GLOBAL, "comment", comment.size(), comment.data()));
      }
      int station_dim = 0;
      check(nc_def_dim(ncid, "station_name_length", 12, &station_dim));
      // Each station adds a variable with three attributes, so the header grows by many small
      // entries, where the long comment makes it grow by one large value.
      for (int k = 0; k < c.stations; ++k) {
        const std::string name = "station_" + std::to_string(k);
        int var = 0;
        check(nc_def_var(ncid, name.c_str(), NC_CHAR, 1, &station_dim, &var));
        check(nc_put_att_text(ncid, var, "long_name", name.size(), name.data()));
        check(nc_put_att_text(ncid, var, "units", 1, "1"));
        check(nc_put_att_text(ncid, var, "standard_name", 13, "platform_name"));
      }
      int dims[3] = {};
      check(nc_def_dim(ncid, "time", 1, &dims[0]));
      check(nc_def_dim(ncid, "y", ny, &dims[1]));
      check(nc_def_dim(ncid, "x", nx, &dims[2]));
      int ohc = 0;
      check(nc_def_var(ncid, "ohc", NC_FLOAT, 3, dims, &ohc));
      check(nc_enddef(ncid));
      // 1.25 has an exact float value, so what is read back can be compared without a tolerance.
      const std::vector<float> values(grid_points, 1.25F);
      check(nc_put_var_float(ncid, ohc, values.data()));
      check(nc_close(ncid));
      ASSERT_GT(fs::file_size(path), header_block_bytes);
      expect_accepted(path);
      int dataset_id = 0;
      check(nc_open(path.c_str(), NC_NOWRITE, &dataset_id));
      std::vector<float> read_back(grid_points);
      // The id from writing still holds after reopening, since variables are numbered in the order
      // the header lists them.
      check(nc_get_var_float(dataset_id, ohc, read_back.data()));
      nc_close(dataset_id);
      EXPECT_EQ(read_back, values);
    }
  }
}

// The same file cut inside its long attribute: the header is itself cut.
TEST(ClassicHeaderCheck, RefusesAHeaderCutInsideALongAttribute) {
  const scratch_dir dir;
  const fs::path path = dir / "long_header.nc";
  int ncid = 0;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  const std::string history(300'000, 'h');
  ASSERT_EQ(nc_put_att_text(ncid, NC_GLOBAL, "history", history.size(), history.data()), NC_NOERR);
  int dim = 0;
  int var = 0;
  ASSERT_EQ(nc_def_dim(ncid, "x", 4, &dim), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "ohc", NC_FLOAT, 1, &dim, &var), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  EXPECT_EQ(verdict(path), header_verdict::sound);
  std::vector<std::uint8_t> bytes = bytes_of(path);
  // The attribute's value starts near the front of the file and runs for 300,000 bytes, so this
  // cut falls inside it. The data is gone as well, but an incomplete header counts first: the
  // verdict is damaged, not truncated.
  bytes.resize(200'000);
  write_bytes(path, bytes);
  EXPECT_EQ(verdict(path), header_verdict::damaged);
}

TEST(ClassicHeaderCheck, LeavesOtherFilesToTheLibrary) {
  const scratch_dir dir;
  // In turn: no bytes, fewer than a magic number has, plain text, the classic magic with a version
  // byte none of the three variants uses, and the HDF5 signature. Here sound means only that the
  // check has no objection; whether such a file opens is for the library to say, so it is not
  // opened here.
  const std::vector<std::string> others = {
      "", "CD", "plain text, not a dataset\n", std::string("CDF\x03", 4) + std::string(60, '\0'),
      std::string("\x89HDF\r\n\x1a\n", 8) + std::string(100, '\xff')};
  for (const std::string& content : others) {
    const fs::path path = dir / "other";
    testing::write_file(path, content);
    EXPECT_EQ(verdict(path), header_verdict::sound) << content;
  }
  // A file that cannot be opened is not refused either, which leaves the error to the library's
  // own open.
  EXPECT_EQ(verdict(dir / "does not exist"), header_verdict::sound);
}

// A dataset cut short anywhere after its header, in every variant: with
// fixed-size fields, and with the fields as record variables of two records.
struct cut_case {
  const char* name;
  bool records;
  // Where to cut, from the whole file's size; the fields' data lies at its end.
  std::function<std::uint64_t(std::uint64_t)> cut;
  // Damaged if the cut leaves the header incomplete, truncated if the header is whole but promises
  // more data than is left.
  header_verdict expected;
};

// Halfway into `field` among the four fields that end the file (with
// records: the four fields of the last record).
std::uint64_t inside_field(std::uint64_t size, int field) {
  // `field` runs from 0 to 3. For 0 the cut is four fields back from the end plus half a field,
  // for 3 it is half a field before the end. This holds as long as the four fields lie at the end
  // one after another, without padding, as floats do.
  return size - (4 - static_cast<std::uint64_t>(field)) * field_bytes + field_bytes / 2;
}

// With two records of four fields the data is eight fields long, so it begins 8 * field_bytes
// before the end, and taking off four fields removes exactly the last record. The cases of a
// single missing byte require the extent to be worked out exactly, not just roughly.
const cut_case cut_cases[] = {
    {"inside the header", false, [](std::uint64_t) { return 20; }, header_verdict::damaged},
    {"at the first data byte", false, [](std::uint64_t s) { return s - 4 * field_bytes; },
     header_verdict::truncated},
    {"inside ohc", false, [](std::uint64_t s) { return inside_field(s, 0); },
     header_verdict::truncated},
    {"inside sst", false, [](std::uint64_t s) { return inside_field(s, 1); },
     header_verdict::truncated},
    {"inside ssha", false, [](std::uint64_t s) { return inside_field(s, 2); },
     header_verdict::truncated},
    {"inside omld", false, [](std::uint64_t s) { return inside_field(s, 3); },
     header_verdict::truncated},
    {"the last byte of a fixed dataset", false, [](std::uint64_t s) { return s - 1; },
     header_verdict::truncated},
    {"record dataset, inside the header", true, [](std::uint64_t) { return 30; },
     header_verdict::damaged},
    {"record dataset, at the first data byte", true,
     [](std::uint64_t s) { return s - 8 * field_bytes; }, header_verdict::truncated},
    {"record dataset, inside ohc of the first record", true,
     [](std::uint64_t s) { return s - 8 * field_bytes + 100; }, header_verdict::truncated},
    {"record dataset, one record short", true, [](std::uint64_t s) { return s - 4 * field_bytes; },
     header_verdict::truncated},
    {"record dataset, inside omld of the last record", true,
     [](std::uint64_t s) { return inside_field(s, 3); }, header_verdict::truncated},
    {"the last byte of a record dataset", true, [](std::uint64_t s) { return s - 1; },
     header_verdict::truncated},
};

TEST(ClassicHeaderCheck, RefusesDatasetsCutShort) {
  const scratch_dir dir;
  const fs::path path = dir / "cut.nc";
  for (const file_format format : testing::classic_formats) {
    for (const bool records : {false, true}) {
      auto variables = testing::standard_variables();
      // The same fields serve both layouts: with `records` set, their first dimension becomes the
      // record dimension, with a length of 2.
      for (fixture_variable& v : variables) {
        if (records) v.shape[0] = 2;
        v.unlimited_first = records;
      }
      testing::write_dataset(path, variables, format);
      const std::vector<std::uint8_t> whole = bytes_of(path);
      // The uncut file has to pass first, or the refusals below would prove nothing about the
      // cuts.
      ASSERT_EQ(check_classic_header(whole, whole.size()), header_verdict::sound);
      for (const cut_case& c : cut_cases) {
        if (c.records != records) continue;
        SCOPED_TRACE(std::string(c.name) + " " + format_name(format));
        const std::vector<std::uint8_t> cut(
            whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut(whole.size())));
        // Each cut is judged in memory and again from a file, so that both ways into the check
        // agree.
        EXPECT_EQ(check_classic_header(cut, cut.size()), c.expected);
        write_bytes(path, cut);
        EXPECT_EQ(verdict(path), c.expected);
      }
    }
  }
}

// Damage done to a small valid classic file whose header is laid out as:
//   0 magic, 4 numrecs, 8 dim tag, 12 dim count, 16 first dim's name length,
//   20 its name "d_dim0" (padded to 8 bytes), 28 its length, ... then
//   attributes and variables.
struct damage_case {
  const char* name;
  // Changes the bytes in place and may also shorten them.
  std::function<void(std::vector<std::uint8_t>&)> damage;
  header_verdict expected;
};

TEST(ClassicHeaderCheck, RefusesDamagedHeaders) {
  const scratch_dir dir;
  const fs::path valid = dir / "valid.nc";
  // The offsets patched below rest on these names and shapes; changing them moves the fields of
  // the header.
  testing::write_dataset(valid, {{"d", {3, 5}}, {"ohc", {1, 2}}});
  const std::vector<std::uint8_t> original = bytes_of(valid);
  ASSERT_EQ(check_classic_header(original, original.size()), header_verdict::sound);
  // Offsets of the variable list: find the NC_VARIABLE tag after the dimensions.
  std::size_t variables = 0;
  // Header items are aligned to four bytes, hence the step. The first word equal to 0x0B is taken
  // for the tag, which works because no name length or dimension length before it is 11.
  for (std::size_t at = 16; at + 8 <= original.size(); at += 4) {
    if (original[at + 3] == 0x0B && original[at] == 0 && original[at + 1] == 0 &&
        original[at + 2] == 0) {
      variables = at;
      break;
    }
  }
  ASSERT_NE(variables, 0U);
  // The tag and the count take four bytes each. From the first entry's start, its rank is at 8,
  // its dimension ids at 12, its type at 28 and its begin at 36.
  const std::size_t first_variable_name = variables + 8;
  // name length 4 ("d" padded to 4), rank 2, two dim ids, ABSENT attributes,
  // type and vsize, then begin.
  const std::size_t begin_of_first = first_variable_name + 4 + 4 + 4 + 8 + 8 + 4 + 4;

  using enum header_verdict;
  // Damaged is for headers that contradict themselves or the format: counts and lengths that
  // cannot fit in the file, an unknown tag, type or dimension id, data starting within the header.
  // The last two cases are well formed but place data past the end of the file, just as a cut file
  // does, so they are truncated.
  const damage_case cases[] = {
      {"dimension count near 2^31", [](auto& b) { put_u32(b, 12, 0x7FFFFFF0); }, damaged},
      {"dimension count of all ones", [](auto& b) { put_u32(b, 12, 0xFFFFFFFF); }, damaged},
      {"unknown list tag", [](auto& b) { put_u32(b, 8, 0x0D); }, damaged},
      {"name longer than the file", [](auto& b) { put_u32(b, 16, 0x7FFFFFFF); }, damaged},
      {"variable count beyond the file", [=](auto& b) { put_u32(b, variables + 4, 0x40000000); },
       damaged},
      {"variable rank near 2^31", [=](auto& b) { put_u32(b, first_variable_name + 8, 0x7FFFFFFF); },
       damaged},
      {"dimension id out of range", [=](auto& b) { put_u32(b, first_variable_name + 12, 9); },
       damaged},
      {"a type only the 64-bit data variant knows",
       [=](auto& b) { put_u32(b, begin_of_first - 8, 7); }, damaged},
      {"data beginning inside the header", [=](auto& b) { put_u32(b, begin_of_first, 8); },
       damaged},
      {"header cut short", [=](auto& b) { b.resize(variables + 6); }, damaged},
      {"a dimension far longer than the file", [](auto& b) { put_u32(b, 28, 0x90000000); },
       truncated},
      {"data beginning beyond the file", [=](auto& b) { put_u32(b, begin_of_first, 0x7FFF0000); },
       truncated},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that no damage carries over to the next.
    std::vector<std::uint8_t> damaged_bytes = original;
    c.damage(damaged_bytes);
    EXPECT_EQ(check_classic_header(damaged_bytes, damaged_bytes.size()), c.expected);
    const fs::path path = dir / "damaged.nc";
    write_bytes(path, damaged_bytes);
    EXPECT_EQ(verdict(path), c.expected);
  }
}

// The 64-bit data variant: eight-byte counts, bounded like the others.
TEST(ClassicHeaderCheck, RefusesDamagedHeadersOfTheSixtyFourBitDataVariant) {
  // The bytes end straight after the claimed count, with not one dimension entry behind it, so the
  // count has to be refused against the bytes that are left.
  std::vector<std::uint8_t> claims_fifty_million_dimensions = {
      'C', 'D', 'F', 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x02, 0xFA, 0xF0, 0x80};
  EXPECT_EQ(
      check_classic_header(claims_fifty_million_dimensions, claims_fifty_million_dimensions.size()),
      header_verdict::damaged);
  const scratch_dir dir;
  for (const auto& entry : fs::directory_iterator(SOHC_FUZZ_CASES "/dataset")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("crash_cdf5") && !name.starts_with("hang_cdf5")) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(verdict(entry.path()), header_verdict::damaged);
  }
}

}  // namespace
}  // namespace sohc
