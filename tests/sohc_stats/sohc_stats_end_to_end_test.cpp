// The real binary in a fresh directory: exact bytes, standard error and exit
// status, for a successful run and for every way a run can stop.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cf_fixture.hpp"
#include "common/exit_status.hpp"
#include "common/grid.hpp"
#include "netcdf_fixture.hpp"
#include "reference_format.hpp"
#include "scratch_dir.hpp"
#include "standard_outputs.hpp"
#include "tool_run.hpp"
#include "write_failures.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::file_format;
using testing::fixture_variable;
using testing::read_file;
using testing::run_tool;
using testing::scratch_dir;
using testing::tool_result;
using testing::write_file;

// The position in this array is the field number used throughout the tests: 0 is ohc, 1 sst, 2
// ssha and 3 omld. Field 2 failing therefore means fort.91 and fort.92 are complete and fort.93 is
// the first file not written.
const char* const dump_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
constexpr const char* statistics_path = "data/sohc_all_statistics.dat";
// Placed in an output before a run, so that finding exactly this text afterwards shows that the
// run did not write to that file.
constexpr const char* stale = "left by an earlier run\n";

// Gives each test its own scratch directory with an empty data directory, in which the tool then
// runs. The helpers divide the four dumps at the point where a run stopped: those before it must
// equal the reference text, those after it must still hold the stale text.
class EndToEnd : public ::testing::Test {
 protected:
  // The tool does not create the data directory itself and stops without it, so it has to be there
  // before a run. The member dir is already constructed when this body starts, although it is
  // declared further down.
  EndToEnd() { fs::create_directory(dir / "data"); }

  void write_standard_dataset(file_format format = file_format::classic) {
    testing::write_dataset(dir / "sohc_all.nc", testing::standard_variables(), format);
  }
  // Files of the later dumps from an earlier run, to show they are not touched.
  void leave_stale_dumps() {
    for (const char* name : dump_names) write_file(dir / name, stale);
  }
  // Checks fields 0 to count - 1, so a count of 2 covers fort.91 and fort.92. The remaining dumps
  // are not looked at.
  void expect_dumps_complete(int count) {
    for (int field = 0; field < count; ++field) {
      EXPECT_EQ(read_file(dir / dump_names[field]), testing::standard_dump(field))
          << dump_names[field];
    }
  }
  // Checks from the given field up to the last one, and is meaningful only after
  // leave_stale_dumps. A dump that failed halfway belongs to neither helper: with fort.92 failing,
  // the calls are expect_dumps_complete(1) and expect_dumps_untouched(2).
  void expect_dumps_untouched(int from) {
    for (int field = from; field < 4; ++field) {
      EXPECT_EQ(read_file(dir / dump_names[field]), stale) << dump_names[field];
    }
  }

  // GoogleTest builds a new fixture object for each test, so no files carry over from one test to
  // the next. Loops within one test do share this directory.
  scratch_dir dir;
};

TEST_F(EndToEnd, WritesFourDumpsAndFourRecordsAndPrintsNothing) {
  write_standard_dataset();
  // The old file has 1,000 bytes and the new one 340, so a run that overwrote without truncating
  // would leave 660 bytes of 's' at the end.
  write_file(dir / statistics_path, std::string(1000, 's'));  // longer, from an earlier run
  const tool_result result = run_tool(dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "");
  expect_dumps_complete(4);
  const std::string statistics = read_file(dir / statistics_path);
  // Four records of 85 bytes each: six columns of 14 characters make 84, and the newline is the
  // last byte.
  EXPECT_EQ(statistics.size(), 340U);
  EXPECT_EQ(statistics, testing::standard_statistics());
}

// The first run without arguments provides the reference bytes, and the second must produce the
// same ones. The arguments include an option, an empty string and the dataset's own name, none of
// which may change the result or cause any output.
TEST_F(EndToEnd, IgnoresItsArguments) {
  write_standard_dataset(file_format::offset64);
  ASSERT_EQ(run_tool(dir.path()).exit_status, 0);
  std::vector<std::string> first;
  for (const char* name : dump_names) first.push_back(read_file(dir / name));
  // The statistics follow the four dumps, which is why they are compared as first[4] below.
  first.push_back(read_file(dir / statistics_path));

  const tool_result result = run_tool(dir.path(), {"--help", "-v", "", "sohc_all.nc", "x y"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output + result.standard_error, "");
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(read_file(dir / dump_names[k]), first[k]);
  EXPECT_EQ(read_file(dir / statistics_path), first[4]);
}

// Every classic variant, and fields beside record variables that hold no
// record yet (an unused time axis): the same bytes as the classic dataset.
TEST_F(EndToEnd, ReadsEveryClassicVariantAndFieldsBesideEmptyRecordVariables) {
  auto beside_empty_records = testing::standard_variables();
  for (const char* name : {"time_a", "time_b"}) {
    // The shape {0, 4} with the last member true declares an unlimited first dimension that holds
    // zero records of four doubles each.
    beside_empty_records.push_back({name, {0, 4}, NC_DOUBLE, true});
  }
  const std::string statistics = testing::standard_statistics();
  for (const file_format format : testing::classic_formats) {
    for (const bool with_empty_records : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(format)) +
                   (with_empty_records ? " beside empty record variables" : ""));
      testing::write_dataset(
          dir / "sohc_all.nc",
          with_empty_records ? beside_empty_records : testing::standard_variables(), format);
      const tool_result result = run_tool(dir.path());
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.standard_error, "");
      expect_dumps_complete(4);
      EXPECT_EQ(read_file(dir / statistics_path), statistics);
    }
  }
}

// A header longer than the check's first block (1,200 station variables
// beside the fields): read as any other, in every classic variant.
TEST_F(EndToEnd, ReadsADatasetWhoseHeaderIsLongerThanABlock) {
  auto variables = testing::standard_variables();
  for (int k = 0; k < 1200; ++k) {
    // Appended after the four fields, so the fields keep their places at the front of the list.
    variables.push_back({"station_" + std::to_string(k), {12}, NC_CHAR});
  }
  for (const file_format format : testing::classic_formats) {
    SCOPED_TRACE(static_cast<int>(format));
    testing::write_dataset(dir / "sohc_all.nc", variables, format);
    const tool_result result = run_tool(dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    expect_dumps_complete(4);
    EXPECT_EQ(read_file(dir / statistics_path), testing::standard_statistics());
  }
}

TEST_F(EndToEnd, GivesAFieldWithNoValidPointItsMarkerRecord) {
  auto variables = testing::standard_variables();
  // Only field 1 loses its points. The fields around it stay valid, so the test can also check
  // that the next record is unaffected.
  variables[1].value = [](std::size_t) { return -999.0; };  // sst all missing
  testing::write_dataset(dir / "sohc_all.nc", variables);
  ASSERT_EQ(run_tool(dir.path()).exit_status, 0);
  const std::string statistics = read_file(dir / statistics_path);
  ASSERT_EQ(statistics.size(), 340U);
  // Records follow each other without gaps, so field n starts at byte n * 85: sst at 85, ssha at
  // 170. With no valid point, the first two columns are zero and the other four hold the marker
  // -999.
  EXPECT_EQ(
      statistics.substr(85, 85),
      "       0.00000       0.00000    -999.00000    -999.00000    -999.00000    -999.00000\n");
  EXPECT_EQ(statistics.substr(170, 85),
            testing::reference_stats_record(testing::reference_stats(testing::pattern_field(2))));
}

// Without a dataset the run still ends with the output status and not the dataset status, which
// fixes the order: the statistics file is created before the dataset is opened. The second pass
// adds a readable dataset and must end the same way.
TEST_F(EndToEnd, StopsBeforeAnythingElseWithoutTheDataDirectory) {
  for (const bool with_dataset : {false, true}) {
    SCOPED_TRACE(with_dataset ? "with dataset" : "without dataset");
    fs::remove_all(dir / "data");
    if (with_dataset) write_standard_dataset();
    leave_stale_dumps();
    const tool_result result = run_tool(dir.path());
    EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
    EXPECT_EQ(result.standard_error,
              "sohc_stats: cannot create \"data/sohc_all_statistics.dat\": No such file or "
              "directory\n");
    // The run must not make up for the missing directory by creating it.
    EXPECT_FALSE(fs::exists(dir / "data"));
    expect_dumps_untouched(0);
  }
}

// A dataset failure at some point of the run: one line, status 3, the dumps
// before it complete, the later ones untouched, no statistics record.
struct dataset_failure_case {
  const char* name;
  // Receives the path at which the dataset belongs. A case may also write nothing there.
  std::function<void(const fs::path&)> make_dataset;
  // Also the number of the first field whose dump must still be stale. It is 0 when the dataset is
  // already refused at the open.
  int dumps_before;
  // A function of the path and not a plain string, because some lines contain the dataset id,
  // which is obtained from the file.
  std::function<std::string(const fs::path&)> message;
};

// For messages that are the same whatever the dataset.
std::string fixed(const char* text) {
  return text;
}

// Returns the standard variables with one of them exchanged and the other three in their usual
// places. The field must be 0 to 3, as it is used as an index without a check.
std::vector<fixture_variable> standard_with(int field, fixture_variable replacement) {
  auto variables = testing::standard_variables();
  variables[static_cast<std::size_t>(field)] = std::move(replacement);
  return variables;
}

// The cases fall into two groups. Where the open itself is refused, the line starts with "ncopen"
// and no dump is written. Where a single field cannot be found or read, the line starts with
// "ncvarid" or "NCVGT" and the fields before it are already dumped, since the run handles one
// field completely before it turns to the next.
const dataset_failure_case dataset_failures[] = {
    {"no dataset", [](const fs::path&) {}, 0,
     [](const fs::path&) {
       return fixed("ncopen: filename \"sohc_all.nc\": No such file or directory\n");
     }},
    {"empty dataset", [](const fs::path& p) { write_file(p, ""); }, 0,
     [](const fs::path&) {
       return fixed("ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format\n");
     }},
    {"not a dataset", [](const fs::path& p) { write_file(p, "CDF"); }, 0,
     [](const fs::path&) {
       // The three bytes are the start of a classic header, but the version byte that must follow
       // them is absent, so the format stays unknown.
       return fixed("ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format\n");
     }},
    {"no ssha",
     [](const fs::path& p) {
       auto variables = testing::standard_variables();
       // Index 2 is ssha. The lookup fails only when its turn comes, after ohc and sst have been
       // dumped.
       variables.erase(variables.begin() + 2);
       testing::write_dataset(p, variables);
     },
     2,
     [](const fs::path& p) {
       // The id that the library assigns is part of the line, so it is asked for here and not
       // written out as a constant.
       return "ncvarid: ncid " + std::to_string(testing::first_dataset_id(p)) +
              ": NetCDF: Variable not found\n";
     }},
    {"OHC in upper case",
     [](const fs::path& p) {
       // Shape and type are those of a good field and only the case of the name differs, as netCDF
       // names are case-sensitive.
       testing::write_dataset(p, standard_with(0, {"OHC", {1, 241, 641}, NC_FLOAT, false}));
     },
     0,
     [](const fs::path& p) {
       return "ncvarid: ncid " + std::to_string(testing::first_dataset_id(p)) +
              ": NetCDF: Variable not found\n";
     }},
    {"ohc of character type",
     [](const fs::path& p) {
       testing::write_dataset(p, standard_with(0, {"ohc", {1, 241, 641}, NC_CHAR, false}));
     },
     0,
     [](const fs::path&) {
       // The variable is found by name, so the failure comes from the read: the library does not
       // convert characters to numbers.
       return fixed("NCVGT: : NetCDF: Attempt to convert between text & numbers\n");
     }},
    {"ssha packed as short",
     [](const fs::path& p) {
       std::vector<testing::cf_variable> variables;
       for (int field = 0; field < 4; ++field) {
         variables.push_back(
             {.name = testing::field_names[static_cast<std::size_t>(field)],
              .type = field == 2 ? NC_SHORT : NC_FLOAT,
              .dimensions = {"time", "y", "x"},
              .attributes = {},
              .value = [field](std::size_t k) { return testing::pattern_value(field, k); }});
       }
       // By the usual meaning of the two attributes, a stored 42 stands for 42 * 0.01 + 5 = 5.42.
       // Dumping the stored numbers would give wrong values without any error, so the run must
       // stop here instead.
       variables[2].value = [](std::size_t k) { return static_cast<double>(k % 100); };
       variables[2].attributes = {
           {.name = "scale_factor", .type = NC_FLOAT, .values = {0.01}, .text = {}},
           {.name = "add_offset", .type = NC_FLOAT, .values = {5}, .text = {}}};
       testing::write_cf_dataset(p, {{"time", 1}, {"y", 241}, {"x", 641}}, variables,
                                 testing::file_format::classic);
     },
     2,
     [](const fs::path&) {
       return fixed(
           "NCVGT: : ssha: short values packed with scale_factor and add_offset are not read as "
           "they are stored\n");
     }},
    {"sst one row short",
     [](const fs::path& p) {
       // The run asks for 241 rows. The start is valid, but with 240 rows the start plus the count
       // passes the end of the dimension.
       testing::write_dataset(p, standard_with(1, {"sst", {1, 240, 641}, NC_FLOAT, false}));
     },
     1,
     [](const fs::path&) {
       return fixed("NCVGT: : NetCDF: Start+count exceeds dimension bound\n");
     }},
    {"omld with no record",
     [](const fs::path& p) {
       // With zero records even the first index lies outside the dimension, hence a different
       // message from the one for a row too few.
       testing::write_dataset(p, standard_with(3, {"omld", {0, 241, 641}, NC_FLOAT, true}));
     },
     3, [](const fs::path&) { return fixed("NCVGT: : NetCDF: Index exceeds dimension bound\n"); }},
    {"four fields of no record",
     [](const fs::path& p) {
       auto variables = testing::standard_variables();
       for (fixture_variable& v : variables) {
         // Only the first dimension becomes empty and unlimited, and the grid keeps its size. The
         // open succeeds and the read of the first field fails.
         v.shape[0] = 0;
         v.unlimited_first = true;
       }
       testing::write_dataset(p, variables);
     },
     0, [](const fs::path&) { return fixed("NCVGT: : NetCDF: Index exceeds dimension bound\n"); }},
    {"cut short inside omld",
     [](const fs::path& p) {
       testing::write_dataset(p, testing::standard_variables(), file_format::offset64);
       // The missing bytes belong to the last field, yet no dump is written, because the file's
       // length is found to be too short at the open, before any field is read.
       fs::resize_file(p, fs::file_size(p) - 1000);
     },
     0,
     [](const fs::path&) {
       return fixed(
           "ncopen: filename \"sohc_all.nc\": NetCDF: File likely truncated or possibly "
           "corrupted\n");
     }},
    {"64-bit data variant cut short by one byte",
     [](const fs::path& p) {
       testing::write_dataset(p, testing::standard_variables(), file_format::cdf5);
       // The smallest possible cut: a single missing byte must be enough for a refusal.
       fs::resize_file(p, fs::file_size(p) - 1);
     },
     0,
     [](const fs::path&) {
       return fixed(
           "ncopen: filename \"sohc_all.nc\": NetCDF: File likely truncated or possibly "
           "corrupted\n");
     }},
    {"omld double beyond single precision",
     [](const fs::path& p) {
       // The largest single-precision magnitude is about 3.4e38, so -1e39 fits a double but has no
       // float value. The three float fields before it are dumped normally.
       testing::write_dataset(
           p, standard_with(
                  3, {"omld", {1, 241, 641}, NC_DOUBLE, false, [](std::size_t) { return -1e39; }}));
     },
     3,
     [](const fs::path&) {
       return fixed("NCVGT: : NetCDF: Numeric conversion not representable\n");
     }},
};

TEST_F(EndToEnd, EndsEachDatasetFailureWithOneLineAndStatusThree) {
  for (const dataset_failure_case& c : dataset_failures) {
    SCOPED_TRACE(c.name);
    // A separate directory for each case, so that dumps completed in one case cannot be taken for
    // those of the next.
    const scratch_dir run_dir;
    fs::create_directory(run_dir / "data");
    const fs::path dataset = run_dir / "sohc_all.nc";
    c.make_dataset(dataset);
    for (const char* name : dump_names) write_file(run_dir / name, stale);
    write_file(run_dir / statistics_path, stale);

    const tool_result result = run_tool(run_dir.path());
    EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, c.message(dataset));
    // The stale text is gone although no record was written: the file is emptied when it is
    // created, before the dataset is opened.
    EXPECT_EQ(read_file(run_dir / statistics_path), "");
    for (int field = 0; field < 4; ++field) {
      const std::string dump = read_file(run_dir / dump_names[field]);
      if (field < c.dumps_before) {
        EXPECT_EQ(dump, testing::standard_dump(field)) << dump_names[field];
      } else {
        EXPECT_EQ(dump, stale) << dump_names[field];
      }
    }
  }
}

// The same early creation seen in a directory without earlier outputs: the statistics file appears
// with no bytes, and no dump file is created.
TEST_F(EndToEnd, CreatesAnEmptyStatisticsFileWhenTheDatasetIsMissing) {
  const tool_result result = run_tool(dir.path());
  EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
  EXPECT_TRUE(fs::exists(dir / statistics_path));
  EXPECT_EQ(fs::file_size(dir / statistics_path), 0U);
  for (const char* name : dump_names) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST_F(EndToEnd, StopsWhenADumpFileCannotBeCreated) {
  write_standard_dataset();
  leave_stale_dumps();
  // leave_stale_dumps has put a regular file at this name, which must go before a directory can
  // take its place.
  fs::remove(dir / "fort.92");
  fs::create_directory(dir / "fort.92");
  const tool_result result = run_tool(dir.path());
  EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
  EXPECT_EQ(result.standard_error, "sohc_stats: cannot create \"fort.92\": Is a directory\n");
  expect_dumps_complete(1);
  // Starts at 2 because fort.92 is now a directory and has no text to compare.
  expect_dumps_untouched(2);
  EXPECT_EQ(read_file(dir / statistics_path), "");
}

TEST_F(EndToEnd, StopsWhenADumpCannotBeWritten) {
  write_standard_dataset();
  leave_stale_dumps();
  // The first dump's writes fail past a megabyte, as on a full disk.
  const tool_result result =
      testing::run_tool_prepared(dir.path(), [] { testing::fail_writes_beyond(1'000'000); });
  EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
  EXPECT_EQ(result.standard_error, "sohc_stats: cannot write \"fort.91\": File too large\n");
  // The content of fort.91 is not compared, since its writing broke off partway. The later dumps
  // must not have been started.
  expect_dumps_untouched(1);
  EXPECT_EQ(read_file(dir / statistics_path), "");
}

TEST_F(EndToEnd, StopsWhenTheStatisticsCannotBeWrittenWithAllDumpsComplete) {
  // A full directory cannot be set up on every system. Where it cannot, the test is reported as
  // skipped with the reason, and not as passed.
  if (const std::string why = testing::why_no_full_directory(); !why.empty()) {
    GTEST_SKIP() << "sohc_stats_tests: skipped: " << why
                 << ": a statistics file on a full disk is not tried";
  }
  write_standard_dataset();
  const fs::path data = dir / "data";
  const tool_result result =
      testing::run_tool_prepared(dir.path(), [&data] { testing::make_full_directory(data); });
  EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
  EXPECT_EQ(result.standard_error,
            "sohc_stats: cannot write \"data/sohc_all_statistics.dat\": No space left on device\n");
  // The dumps lie outside the full directory, and all four are finished before the failure is
  // reported, so a failed statistics write costs none of them.
  expect_dumps_complete(4);
}

// An output's name where something other than a file of the run's own
// stands: a link (into another directory, as an unpacked archive may ship
// one), a named pipe, a device, a second name of another file. Nothing is
// written through it: the run ends as when the file cannot be created,
// with a line naming it, and leaves what the link or the other name
// points to as it was.
TEST_F(EndToEnd, WritesNoOutputThroughALinkAPipeOrAnotherName) {
  const scratch_dir elsewhere;
  const fs::path victim = elsewhere / "victim";
  const std::string kept = "the user's own file\n";
  struct planted_case {
    const char* name;
    const char* at;  // the output's name
    std::function<void(const fs::path&)> plant;
    // Null where the reason depends on what could be planted, in which case it is worked out after
    // planting.
    const char* why;
    int dumps_before;  // written whole before the run ended
  };
  const planted_case cases[] = {
      {"a link to a file elsewhere", "fort.91",
       [&](const fs::path& at) { fs::create_symlink(victim, at); }, "it is a symbolic link", 0},
      {"a link at the last dump", "fort.94",
       [&](const fs::path& at) { fs::create_symlink(victim, at); }, "it is a symbolic link", 3},
      {"a hard link", "fort.92", [&](const fs::path& at) { fs::create_hard_link(victim, at); },
       "it has other hard links", 1},
      {"a named pipe", "fort.93",
       [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       "it is not a regular file", 2},
      // Only root makes a device node; a link to one is a link.
      {"a device", "fort.91",
       [](const fs::path& at) {
         // Device 1, 3 is /dev/null on Linux. Without the privilege to create a node, the case
         // falls back to a symbolic link to it, which the tool reports with a different reason.
         if (::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
           fs::create_symlink("/dev/null", at);
         }
       },
       nullptr, 0},
      {"a link at the statistics file", statistics_path,
       [&](const fs::path& at) { fs::create_symlink(victim, at); }, "it is a symbolic link", 0},
  };
  for (const planted_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir run_dir;
    fs::create_directory(run_dir / "data");
    testing::write_dataset(run_dir / "sohc_all.nc", testing::standard_variables(),
                           file_format::classic);
    // Written before planting, because a hard link can only be made to an existing file, and
    // written anew for each case, because the loop removes it at the end.
    write_file(victim, kept);
    c.plant(run_dir / c.at);
    // Looks at what actually stands at the name, so that the device case expects the right line
    // both with and without root.
    const char* why = c.why != nullptr                 ? c.why
                      : fs::is_symlink(run_dir / c.at) ? "it is a symbolic link"
                                                       : "it is not a regular file";
    const tool_result result = run_tool(run_dir.path());
    EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
    EXPECT_EQ(result.standard_error,
              std::string("sohc_stats: cannot create \"") + c.at + "\": " + why + "\n");
    EXPECT_EQ(read_file(victim), kept);
    for (int field = 0; field < c.dumps_before; ++field) {
      EXPECT_EQ(read_file(run_dir / dump_names[field]), testing::standard_dump(field));
    }
    // Compared as a string and not as a pointer. In the statistics case the name is a link, so
    // reading it would return the victim's text and not an empty file.
    if (std::string(c.at) != statistics_path) {
      EXPECT_EQ(read_file(run_dir / statistics_path), "");
    }
    fs::remove(victim);
  }
}

// A data directory that is a link is followed where it is the user's own,
// and refused where another user left it.
TEST_F(EndToEnd, FollowsADataLinkOnlyOfTheUsersOwn) {
  write_standard_dataset();
  // The fixture's directory is still empty, so a plain remove is enough to free the name for the
  // link.
  fs::remove(dir / "data");
  fs::create_directory(dir / "elsewhere");
  // A relative target is resolved from the directory that holds the link, so it leads to dir /
  // "elsewhere".
  fs::create_symlink("elsewhere", dir / "data");
  tool_result result = run_tool(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(read_file(dir / "elsewhere/sohc_all_statistics.dat"), testing::standard_statistics());
  if (::geteuid() != 0) return;  // only root can give a link to another user
  constexpr uid_t another_user = 65534;
  // lchown changes the owner of the link itself, where chown would follow it and change the
  // directory. The target keeps its owner, so the second run differs from the first only in who
  // owns the link.
  ASSERT_EQ(::lchown((dir / "data").c_str(), another_user, another_user), 0);
  result = run_tool(dir.path());
  EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
  EXPECT_EQ(result.standard_error,
            "sohc_stats: cannot create \"data/sohc_all_statistics.dat\": its directory is a "
            "symbolic link of another user\n");
}

// Damaged headers that once crashed or hung the netCDF library inside
// nc_open: each must end in the one "ncopen" line and status 3.
TEST_F(EndToEnd, RefusesDamagedHeadersThatCrashTheLibrary) {
  int cases = 0;
  // The macro must expand to a string literal, as it is joined to "/dataset" at compile time.
  for (const auto& entry : fs::directory_iterator(SOHC_FUZZ_CASES "/dataset")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("crash_") && !name.starts_with("hang_")) continue;
    SCOPED_TRACE(name);
    ++cases;
    // The same directory serves every case, so the previous dataset has to be overwritten.
    fs::copy_file(entry.path(), dir / "sohc_all.nc", fs::copy_options::overwrite_existing);
    const tool_result result = run_tool(dir.path());
    // Tells a tool that ended by itself from one that was killed by a signal.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
    EXPECT_EQ(result.standard_error,
              "ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format\n");
  }
  // Without this, a directory with no matching file would let the test pass with nothing tried.
  EXPECT_GT(cases, 0);
}

// The shape of every crash seen: a count of the header near 2^31, here the
// variable count of a dataset the tool otherwise reads.
TEST_F(EndToEnd, RefusesAVariableCountNearTwoToThe31) {
  write_standard_dataset();
  std::string bytes = read_file(dir / "sohc_all.nc");
  // magic, numrecs, then 4 dimensions "<name>_dim<k>" of the fixture... find
  // the variable list's tag (0x0000000B) and set the count behind it.
  const std::size_t tag = bytes.find(std::string("\0\0\0\x0B", 4), 8);
  ASSERT_NE(tag, std::string::npos);
  // The count is a big-endian 32-bit number directly behind the tag. 0x7FFFFFF0 is 2,147,483,632,
  // or 2^31 - 16. Four bytes replace four, so everything behind them stays at its offset and the
  // count is the only damage.
  bytes.replace(tag + 4, 4, "\x7F\xFF\xFF\xF0");
  write_file(dir / "sohc_all.nc", bytes);
  const tool_result result = run_tool(dir.path());
  EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
  EXPECT_EQ(result.standard_error,
            "ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format\n");
}

}  // namespace
}  // namespace sohc
