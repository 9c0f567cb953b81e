#include "reader/reader_process.hpp"

#include <limits.h>
#include <netcdf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/messages.hpp"
#include "reader/reader_checkpoint.hpp"
#include "reader/reader_confinement.hpp"
#include "reader/reader_protocol.hpp"
#include "stats/field_statistics.hpp"

namespace sohc {
namespace {

// One report; an owner that is gone wants nothing more.
void report(int reports, message_type step, int status, int dataset_id) {
  if (!send_value(reports, step, step_outcome{status, dataset_id})) _exit(EXIT_FAILURE);
}

// Maps the pages that hold [start, start + size) for writing, in one call.
// The pages lie wholly in one shared mapping (mappings are whole pages).
void populate_for_writing(void* start, std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t before = reinterpret_cast<std::uintptr_t>(start) % page;
  const std::size_t length = (before + size + page - 1) / page * page;
  // Only a speed-up: where the system cannot, the pages fault in as used.
  ::madvise(static_cast<char*>(start) - before, length, MADV_POPULATE_WRITE);
}

// One run's reading: the open, then each field in order, each step
// reported as it ends, each field's statistics computed right after its
// read. True when every field was read.
bool read_fields(const reader_request& request, reader_memory& memory, int reports,
                 int& dataset_id) {
  const int open_status = try_open_dataset(request.dataset, dataset_id);
  reader_checkpoint("before_open_report");
  report(reports, message_type::dataset_opened, open_status, dataset_id);
  if (open_status != NC_NOERR) return false;

  for (std::size_t k = 0; k < field_count; ++k) {
    int variable_id = 0;
    const int lookup_status = try_lookup_variable(dataset_id, request.variables[k], variable_id);
    report(reports, message_type::variable_found, lookup_status, dataset_id);
    if (lookup_status != NC_NOERR) return false;
    if (k == 2) reader_checkpoint("during_read_3");
    const int read_status =
        try_read_variable(dataset_id, variable_id, request.window, memory.fields[k]);
    report(reports, message_type::field_read, read_status, dataset_id);
    if (read_status != NC_NOERR) return false;
    if (k == 0) reader_checkpoint("after_field_1");
    if (k + 1 == field_count) reader_checkpoint("after_last_read");
    memory.statistics[k] = statistics_of(memory.fields[k]);
  }
  return true;
}

// Each variable's labels, once every field is read: a label that cannot be
// read never costs the run its fields.
void read_labels(const reader_request& request, reader_memory& memory, int dataset_id) {
  for (std::size_t k = 0; k < field_count; ++k) {
    field_labels& labels = memory.labels[k];
    labels.long_name[0] = '\0';
    labels.units[0] = '\0';
    int variable_id = 0;
    if (try_lookup_variable(dataset_id, request.variables[k], variable_id) != NC_NOERR) continue;
    read_text_attribute(dataset_id, variable_id, "long_name", labels.long_name);
    read_text_attribute(dataset_id, variable_id, "units", labels.units);
  }
}

// The next run's working directory, from the owner; false when there is
// no next run.
bool next_run_directory(int commands, std::string& directory) {
  received_message message;
  if (!receive_message(commands, message) || message.type != message_type::read_in_directory) {
    return false;
  }
  directory.assign(message.text());
  return true;
}

}  // namespace

void serve_reads(const reader_request& request, reader_memory& memory, int reports, int commands) {
  // The fields' shared pages are new to this process: have them mapped in
  // one call instead of one fault per page as the library fills them.
  populate_for_writing(&memory.fields, sizeof memory.fields);
  confine_reader_process(reports);

  const bool kept = commands != descriptor::none;
  std::string directory;
  for (;;) {
    int dataset_id = 0;
    if (!read_fields(request, memory, reports, dataset_id)) _exit(EXIT_SUCCESS);
    if (request.labels) read_labels(request, memory, dataset_id);
    // A kept reader's next dataset must get the identifier a fresh
    // process's first one gets, as a lookup's line names it.
    if (kept) nc_close(dataset_id);
    if (!send_message(reports, message_type::finished)) _exit(EXIT_FAILURE);
    if (!kept || !next_run_directory(commands, directory)) _exit(EXIT_SUCCESS);
    if (::chdir(directory.c_str()) != 0) {
      // The dataset cannot be found where the run is: as the open would say.
      report(reports, message_type::dataset_opened, errno, 0);
      _exit(EXIT_SUCCESS);
    }
  }
}

}  // namespace sohc
