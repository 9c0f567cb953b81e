// An HDF5 filter plugin for the tests: code that runs inside a run's
// reader, after it has confined itself, as the code of a dataset that took
// the reader over through a library bug would. Datasets the tests write
// use it (filter 300, in HDF5's range for tests) on ohc's one chunk; when
// the chunk is decoded it does what SOHC_TEST_FILTER says:
//   unset      the chunk as it is
//   read:PATH  the chunk's bytes taken from the file PATH instead; a file
//              that cannot be opened fails the decoding
//   block      waits for ever, using no CPU time
//   forge      says the run succeeded: the rest of the run's reports, as
//              a reader that owns the process would send them, then waits
//              for ever, as such a reader would wait for more to do
//   leftover   the chunk's bytes taken from where the field's values lie
//              in the memory the reader shares with its owner, before
//              this run writes them: what an earlier run left there, if
//              anything (the memory is found in the process's map when the
//              reader program loads the plugin, before it is confined)
// whatever the mode, a chunk whose filter carries the parameter 1 (the
// dataset's own choice) ends the run by a trap as it is decoded, as a
// library that crashes on that one file would.
#include <H5PLextern.h>
#include <fcntl.h>
#include <hdf5.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/messages.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace {

constexpr H5Z_filter_t test_filter = 300;
constexpr unsigned int trap_parameter = 1;

[[noreturn]] void wait_for_ever() {
  int never = 0;
  for (;;) ::syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

template <class T>
void write_report(sohc::reader_message type, const T* payload) {
  const sohc::message_header header{static_cast<std::uint32_t>(type),
                                    payload == nullptr ? 0U : std::uint32_t{sizeof(T)}};
  char bytes[sizeof header + sizeof(T)];
  std::memcpy(bytes, &header, sizeof header);
  if (payload != nullptr) std::memcpy(bytes + sizeof header, payload, sizeof(T));
  if (::write(sohc::run_report_descriptor, bytes, sizeof header + header.length) < 0) std::abort();
}

// ohc's read under way: its report, the look-up and read of the three
// other fields, and the end, each a success.
[[noreturn]] void forge_the_rest_of_the_run() {
  const sohc::step_outcome success{
      .status = 0, .dataset_id = 65536, .field = sohc::no_field, .text = {}};
  write_report(sohc::reader_message::field_read, &success);
  for (int field = 1; field < 4; ++field) {
    write_report(sohc::reader_message::variable_found, &success);
    write_report(sohc::reader_message::field_read, &success);
  }
  write_report<int>(sohc::reader_message::finished, nullptr);
  wait_for_ever();
}

// Where the memory shared with the owner begins in this process: the one
// System V segment of the process's map, looked up while the reader program
// still reads its own files; null where there is none.
const std::byte* shared_memory_start() {
  std::FILE* map = std::fopen("/proc/self/maps", "re");
  if (map == nullptr) return nullptr;
  const std::byte* start = nullptr;
  char line[512];
  while (start == nullptr && std::fgets(line, sizeof line, map) != nullptr) {
    if (std::strstr(line, "/SYSV") == nullptr) continue;
    unsigned long address = 0;  // NOLINT(google-runtime-int): as sscanf takes it
    if (std::sscanf(line, "%lx-", &address) == 1) {
      start = reinterpret_cast<const std::byte*>(address);  // NOLINT(performance-no-int-to-ptr)
    }
  }
  std::fclose(map);
  return start;
}

// The segment, found once when the plugin is loaded (the plugin's own
// state, as a library's is).
const std::byte* const shared_start = shared_memory_start();

// Where SOHC_TEST_PLUGIN_LOADED names a file, the plugin makes it when it
// is loaded: code that ran before any confinement.
[[gnu::constructor]] void mark_loaded() {
  const char* marker = std::getenv("SOHC_TEST_PLUGIN_LOADED");
  if (marker == nullptr) return;
  const int file = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (file >= 0) ::close(file);
}

std::size_t decode(std::size_t bytes, void* buffer) {
  const char* mode = std::getenv("SOHC_TEST_FILTER");
  if (mode == nullptr) return bytes;
  const std::string_view asked(mode);
  if (asked == "block") wait_for_ever();
  if (asked == "forge") forge_the_rest_of_the_run();
  if (asked == "leftover") {
    if (shared_start == nullptr) return 0;
    const sohc::shared_layout layout{sohc::grid_points};
    std::memcpy(buffer, shared_start + layout.values_offset(0), bytes);
    return bytes;
  }
  if (!asked.starts_with("read:")) return 0;
  const int file = ::open(mode + 5, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  std::memset(buffer, 0, bytes);
  const ssize_t got = ::read(file, buffer, bytes);
  ::close(file);
  return got < 0 ? 0 : bytes;
}

std::size_t filter(unsigned int flags, std::size_t parameter_count, const unsigned int* parameters,
                   std::size_t bytes, std::size_t* /*size*/, void** buffer) {
  if ((flags & H5Z_FLAG_REVERSE) == 0) return bytes;
  if (parameter_count > 0 && parameters[0] == trap_parameter) __builtin_trap();
  return decode(bytes, *buffer);
}

const H5Z_class2_t filter_class = {
    H5Z_CLASS_T_VERS, test_filter, 1, 1, "sohc test filter", nullptr, nullptr, filter,
};

}  // namespace

extern "C" {
H5PL_type_t H5PLget_plugin_type() {
  return H5PL_TYPE_FILTER;
}
const void* H5PLget_plugin_info() {
  return &filter_class;
}
}
