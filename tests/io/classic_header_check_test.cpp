/*
 * Checks which files the header check lets through and which it refuses, both by path and on bytes
 * in memory. A true result means only that there is no reason to refuse: files in other formats,
 * and even a missing file, pass and are left to the library. Files written by the library must
 * pass in both formats tried. The refusals come from a small valid file in which one header field
 * at a time is overwritten at a computed offset, so those offsets depend on the exact variables
 * the file is written with.
 */
#include "io/classic_header_check.hpp"

#include <gtest/gtest.h>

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

bool sound(const fs::path& path) {
  return classic_header_is_sound(path.c_str());
}

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  const std::string text = testing::read_file(path);
  // Converting char to an unsigned byte keeps the bit pattern, so a byte 0xFF stays 255 even where
  // char is signed.
  return {text.begin(), text.end()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  testing::write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Writes the most significant byte first, the byte order of the classic header: 0x0D becomes 00 00
// 00 0D. All four bytes from at onwards must already exist, since the vector is not extended.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k)
    bytes[at + static_cast<std::size_t>(k)] = (value >> (24 - 8 * k)) & 0xFF;
}

TEST(ClassicHeaderCheck, AcceptsEveryDatasetTheLibraryReads) {
  const scratch_dir dir;
  const std::vector<std::pair<std::string, std::vector<fixture_variable>>> datasets = {
      {"standard", testing::standard_variables()},
      {"twelve records", {{"ohc", {12, 241, 641}}}},
      {"larger grid", {{"sst", {1, 300, 700}}}},
      {"two dimensions", {{"ssha", {241, 641}}}},
      {"unlimited, no record", {{"omld", {0, 241, 641}, NC_FLOAT, true}}},
      {"unlimited, three records", {{"omld", {3, 241, 641}, NC_FLOAT, true}}},
      {"other types",
       {{"ohc", {1, 241, 641}, NC_CHAR},
        {"sst", {1, 241, 641}, NC_SHORT},
        {"ssha", {1, 241, 641}, NC_DOUBLE},
        {"omld", {154481}, NC_BYTE},
        {"rank4", {1, 1, 2, 3}, NC_INT}}},
      {"no variables", {}},
  };
  for (const auto& [name, variables] : datasets) {
    // Offsets of the data take four bytes in the classic header and eight in the 64-bit-offset
    // one, so each set of variables is tried in both.
    for (const file_format format : {file_format::classic, file_format::offset64}) {
      SCOPED_TRACE(name);
      const fs::path path = dir / "dataset.nc";
      testing::write_dataset(path, variables, format);
      EXPECT_TRUE(sound(path));
    }
  }
  // The sample dataset, with its coordinate variables and attributes.
  const fs::path sample = dir / "sample.nc";
  // The generator runs as a separate program; a non-zero status stops the test before a missing
  // sample could pass as sound.
  ASSERT_EQ(std::system((std::string(SOHC_SAMPLE_GENERATOR) + " " + sample.string()).c_str()), 0);
  EXPECT_TRUE(sound(sample));
  // The fuzzer's seeds.
  for (const auto& entry : fs::directory_iterator(SOHC_FUZZ_CASES "/dataset")) {
    // Only names starting with seed_ are expected to pass; other inputs in the directory are
    // skipped.
    if (entry.path().filename().string().starts_with("seed_")) {
      EXPECT_TRUE(sound(entry.path())) << entry.path();
    }
  }
}

TEST(ClassicHeaderCheck, ReadsOnWhenTheHeaderIsLongerThanTheFirstRead) {
  const scratch_dir dir;
  const fs::path path = dir / "long_header.nc";
  int ncid = 0;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  // Attributes of the file come before the variable list in the header, so the list is reached
  // only after these 300,000 bytes.
  const std::string history(300'000, 'h');
  ASSERT_EQ(nc_put_att_text(ncid, NC_GLOBAL, "history", history.size(), history.data()), NC_NOERR);
  int dim = 0;
  int var = 0;
  ASSERT_EQ(nc_def_dim(ncid, "x", 4, &dim), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "ohc", NC_FLOAT, 1, &dim, &var), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  EXPECT_TRUE(sound(path));

  // The same file cut inside its long attribute.
  std::vector<std::uint8_t> bytes = bytes_of(path);
  // The cut falls inside the text: the header still announces 300,000 characters, but the file
  // ends before them.
  bytes.resize(200'000);
  write_bytes(path, bytes);
  EXPECT_FALSE(sound(path));
}

TEST(ClassicHeaderCheck, LeavesOtherFilesToTheLibrary) {
  const scratch_dir dir;
  // An empty file, a start shorter than the magic number, plain text, the 64-bit-data magic and
  // the HDF5 signature. The padding after the last two is not a valid header, so passing shows
  // that it is not judged.
  const std::vector<std::string> others = {
      "", "CD", "plain text, not a dataset\n", std::string("CDF\x05", 4) + std::string(60, '\0'),
      std::string("\x89HDF\r\n\x1a\n", 8) + std::string(100, '\xff')};
  for (const std::string& content : others) {
    const fs::path path = dir / "other";
    testing::write_file(path, content);
    EXPECT_TRUE(sound(path)) << content;
  }
  EXPECT_TRUE(sound(dir / "does not exist"));
}

// Damage done to a small valid classic file whose header is laid out as:
//   0 magic, 4 numrecs, 8 dim tag, 12 dim count, 16 first dim's name length,
//   20 its name "d_dim0" (padded to 8 bytes), 28 its length, ... then
//   attributes and variables.
struct damage_case {
  const char* name;
  // Changes the bytes in place and may also shorten them.
  std::function<void(std::vector<std::uint8_t>&)> damage;
};

TEST(ClassicHeaderCheck, RefusesDamagedHeaders) {
  const scratch_dir dir;
  const fs::path valid = dir / "valid.nc";
  // The layout depends on this list: the one-letter name, the two dimensions of "d" and the
  // absence of attributes on it all enter the offsets below.
  testing::write_dataset(valid, {{"d", {3, 5}}, {"ohc", {1, 2}}});
  const std::vector<std::uint8_t> original = bytes_of(valid);
  // Makes sure the undamaged file passes, so that each refusal below is due to the damage.
  ASSERT_TRUE(classic_header_is_sound(original, original.size()));
  // Offsets of the variable list: find the NC_VARIABLE tag after the dimensions.
  std::size_t variables = 0;
  // Header items start at multiples of four, so steps of four suffice. The tag is the number 11,
  // and the dimension lengths 3, 5, 1 and 2 cannot be mistaken for it.
  for (std::size_t at = 16; at + 8 <= original.size(); at += 4) {
    if (original[at + 3] == 0x0B && original[at] == 0 && original[at + 1] == 0 &&
        original[at + 2] == 0) {
      variables = at;
      break;
    }
  }
  ASSERT_NE(variables, 0U);
  // Skips the list's tag and its count, four bytes each, and lands on the name length of the first
  // variable.
  const std::size_t first_variable_name = variables + 8;
  // From the name length, the rank is at +8, the first dimension id at +12, the type at +28 and
  // begin at +36. This is why the type is reached as begin_of_first - 8.
  const std::size_t begin_of_first = [&] {
    // name length 4 ("d" padded to 4), rank 2, two dim ids, ABSENT attributes,
    // type and vsize, then begin.
    return first_variable_name + 4 + 4 + 4 + 8 + 8 + 4 + 4;
  }();

  // Numbers from 0x80000000 up are negative as signed 32-bit values. Type 7 lies just past the
  // classic types 1 to 6, and dimension id 9 is more than this file defines. The last case keeps
  // the tag but only two of the four bytes of the variable count.
  const damage_case cases[] = {
      {"dimension count near 2^31", [](auto& b) { put_u32(b, 12, 0x7FFFFFF0); }},
      {"dimension count of all ones", [](auto& b) { put_u32(b, 12, 0xFFFFFFFF); }},
      {"negative record count", [](auto& b) { put_u32(b, 4, 0x80000000); }},
      {"unknown list tag", [](auto& b) { put_u32(b, 8, 0x0D); }},
      {"name longer than the file", [](auto& b) { put_u32(b, 16, 0x7FFFFFFF); }},
      {"negative dimension length", [](auto& b) { put_u32(b, 28, 0x90000000); }},
      {"variable count beyond the file", [=](auto& b) { put_u32(b, variables + 4, 0x40000000); }},
      {"variable rank near 2^31",
       [=](auto& b) { put_u32(b, first_variable_name + 8, 0x7FFFFFFF); }},
      {"dimension id out of range", [=](auto& b) { put_u32(b, first_variable_name + 12, 9); }},
      {"unknown variable type", [=](auto& b) { put_u32(b, begin_of_first - 8, 7); }},
      {"data beginning inside the header", [=](auto& b) { put_u32(b, begin_of_first, 8); }},
      {"data beginning beyond the file", [=](auto& b) { put_u32(b, begin_of_first, 0x7FFF0000); }},
      {"header cut short", [=](auto& b) { b.resize(variables + 6); }},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, as the damage is done in place and would otherwise add up.
    std::vector<std::uint8_t> damaged = original;
    c.damage(damaged);
    // The size is taken after the damage, so a shortened header is judged by its new length; the
    // same bytes are then checked again through a file.
    EXPECT_FALSE(classic_header_is_sound(damaged, damaged.size()));
    const fs::path path = dir / "damaged.nc";
    write_bytes(path, damaged);
    EXPECT_FALSE(sound(path));
  }
}

}  // namespace
}  // namespace sohc
