// The reader's owner against a scripted fake reader on the same channel
// (started through field_reader's launcher): one start of the reader
// serves every run; a reader past its bounds is replaced; whatever a run
// reports out of the conversation's order or size, or not in its time,
// ends the run as a reader that dies does.
#include "reader/field_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/messages.hpp"
#include "common/shared_segment.hpp"

namespace sohc {
namespace {

// What the fake reader does in each run.
enum class fake_run {
  whole,             // every report, each a success
  out_of_order,      // a look-up's report where the open's belongs
  oversized_report,  // the open's report with a payload longer than one
  silent,            // nothing, for ever
  ended_after_open,  // the open's report, then the run's process is gone
};

struct fake_script {
  fake_run runs = fake_run::whole;
  std::int64_t cpu_seconds = 180;
  std::int64_t wall_seconds = 180;
};

reader_ready_message readiness(const fake_script& script) {
  reader_ready_message ready{};
  ready.hdf5_death.assign("NetCDF: HDF error");
  ready.other_death.assign("NetCDF: Unknown file format");
  ready.cpu_seconds = script.cpu_seconds;
  ready.wall_seconds = script.wall_seconds;
  return ready;
}

void report_success(int reports, reader_message type) {
  send_value(reports, type,
             step_outcome{.status = 0, .dataset_id = 65536, .field = no_field, .text = {}});
}

void serve_run(const fake_script& script, int reports, shared_segment& shared, int run) {
  // Each run's fields tell which run wrote them.
  auto& memory = shared.as<reader_memory>();
  const shared_layout layout{grid_points};
  for (std::size_t k = 0; k < field_count; ++k) {
    memory.extents[k] = {.rows = ny, .columns = nx};
    *reinterpret_cast<float*>(static_cast<char*>(shared.data()) + layout.values_offset(k)) =
        static_cast<float>(run);
  }
  switch (script.runs) {
    case fake_run::whole:
      for (const run_report& report : run_conversation) {
        if (report.type == reader_message::finished) {
          send_message(reports, report.type);
        } else {
          report_success(reports, report.type);
        }
      }
      return;
    case fake_run::out_of_order:
      report_success(reports, reader_message::variable_found);
      return;
    case fake_run::oversized_report: {
      const std::string payload(sizeof(step_outcome) + 1, '\0');
      send_message(reports, reader_message::dataset_opened,
                   std::as_bytes(std::span(payload.data(), payload.size())));
      return;
    }
    case fake_run::silent:
      for (;;) ::pause();
    case fake_run::ended_after_open:
      report_success(reports, reader_message::dataset_opened);
      return;
  }
}

[[noreturn]] void serve_fake_reader(const fake_script& script, int memory_id) {
  auto memory = shared_segment::attach(memory_id, sizeof(reader_memory));
  if (!memory) _exit(1);
  // Some CPU time used, as any reader uses some before it is ready.
  volatile double sum = 0;
  for (int k = 0; k < 1'000'000; ++k) sum = sum + k;
  send_value(owner_channel_descriptor, reader_message::ready, readiness(script));
  received_message message;
  int run = 0;
  while (receive_message(owner_channel_descriptor, message) &&
         message.is(reader_message::run_request) && message.descriptors.size() == 2) {
    serve_run(script, message.descriptors[0].get(), *memory, ++run);
    message.descriptors.clear();
  }
  _exit(0);
}

reader_launcher fake_launcher(const fake_script& script, int& starts) {
  return [script, &starts](const reader_start& start) {
    ++starts;
    const child_process::setup plan{
        .bindings = {{.descriptor = start.channel, .number = owner_channel_descriptor}},
        .streams = child_process::standard_streams::inherited,
        .standard_error = descriptor::none};
    return child_process::start(plan, [&] { serve_fake_reader(script, start.memory_id); });
  };
}

reader_request fields_request() {
  reader_request request{.dataset = {},
                         .fields = {},
                         .window = {{1, 1, 1}, {nx, ny, 1}},
                         .region = region_kind::window,
                         .box = {},
                         .level_read = level_kind::none,
                         .level = 0,
                         .refusals = refusal_texts::as_the_library_says,
                         .decoding = value_decoding::as_stored,
                         .weighting = point_weighting::none,
                         .cell_areas = {},
                         .mask = {},
                         .extras = 0,
                         .field_capacity = grid_points,
                         .next = next_run::not_expected,
                         .series = record_series::one};
  request.dataset.assign("sohc_all.nc");
  for (std::size_t k = 0; k < field_count; ++k) request.fields[k].variable.assign("v");
  return request;
}

void run_whole(field_reader& reader) {
  reader.start_run(fields_request());
  reader.await_open();
  for (std::size_t k = 0; k < field_count; ++k) reader.await_next_field();
  reader.finish();
}

TEST(FieldReader, OneStartOfTheReaderServesEveryRun) {
  int starts = 0;
  field_reader reader({.program = "test", .launch = fake_launcher({}, starts)});
  for (int run = 1; run <= 5; ++run) {
    run_whole(reader);
    EXPECT_EQ(reader.values(3)[0], static_cast<float>(run));
  }
  EXPECT_EQ(starts, 1);
}

// A reader that has used half of its CPU time gives way to a new one.
TEST(FieldReader, AReaderPastItsBoundsIsReplaced) {
  int starts = 0;
  field_reader reader({.program = "test", .launch = fake_launcher({.cpu_seconds = 0}, starts)});
  for (int run = 1; run <= 3; ++run) {
    run_whole(reader);
    EXPECT_EQ(reader.values(0)[0], 1.0F) << "each run's reader is new";
  }
  EXPECT_EQ(starts, 3);
}

TEST(FieldReader, AReportOutOfTheConversationEndsTheRunAsADeadReader) {
  struct stray_case {
    const char* name;
    fake_script script;
    const char* line;
  };
  const stray_case cases[] = {
      {"out of order",
       {.runs = fake_run::out_of_order},
       "^ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format\n$"},
      {"oversized",
       {.runs = fake_run::oversized_report},
       "^ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format\n$"},
      {"gone after the open",
       {.runs = fake_run::ended_after_open},
       "^ncvarid: ncid 65536: NetCDF: Unknown file format\n$"},
      {"silent past the run's time",
       {.runs = fake_run::silent, .wall_seconds = 1},
       "^ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format\n$"},
  };
  for (const stray_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          int starts = 0;
          field_reader reader({.program = "test", .launch = fake_launcher(c.script, starts)});
          run_whole(reader);
          _exit(0);
        },
        ::testing::ExitedWithCode(3), c.line);
  }
}

}  // namespace
}  // namespace sohc
