#include "io/dataset_reader.hpp"

#include <netcdf.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sohc {
namespace {

constexpr int min_rank = 2;
constexpr int max_rank = 3;

// "<operation>: <detail>: <library text>", flushed, then exit status 3 through
// the ordinary exit so that the process's normal end handling runs.
[[noreturn]] void report_dataset_failure(const char* operation, int status,
                                         const std::string& detail) {
  std::fprintf(stderr, "%s: ", operation);
  std::fputs(detail.c_str(), stderr);
  std::fprintf(stderr, ": %s\n", nc_strerror(status));
  std::fflush(stderr);
  std::exit(dataset_failure_status);
}

void check_read(int status) {
  if (status != NC_NOERR) report_dataset_failure("NCVGT", status, "");
}

}  // namespace

int open_dataset(const char* path) {
  int dataset_id = 0;
  const int status = nc_open(path, NC_NOWRITE, &dataset_id);
  if (status != NC_NOERR) {
    report_dataset_failure("ncopen", status, std::string("filename \"") + path + "\"");
  }
  return dataset_id;
}

void read_field(int dataset_id, const char* variable_name, const read_window& window,
                field_grid& grid) {
  int variable_id = 0;
  const int lookup_status = nc_inq_varid(dataset_id, variable_name, &variable_id);
  if (lookup_status != NC_NOERR) {
    report_dataset_failure("ncvarid", lookup_status, "ncid " + std::to_string(dataset_id));
  }
  int rank = 0;
  check_read(nc_inq_varndims(dataset_id, variable_id, &rank));
  nc_type type = NC_NAT;
  check_read(nc_inq_vartype(dataset_id, variable_id, &type));

  // The window holds three dimensions and its block fills the whole grid
  // only with the two fastest of them, so no other rank is read: the library
  // is never asked for more (or other) values than the grid holds.
  if (rank < min_rank) check_read(NC_EEDGE);
  if (rank > max_rank) check_read(NC_EMAXDIMS);
  if (type == NC_CHAR) check_read(NC_ECHAR);

  // Slowest dimension first, 0-based: the window's r fastest entries reversed.
  std::array<std::size_t, max_rank> start{};
  std::array<std::size_t, max_rank> count{};
  std::size_t block_values = 1;
  for (int k = 0; k < rank; ++k) {
    const auto from = static_cast<std::size_t>(rank - 1 - k);
    start[static_cast<std::size_t>(k)] = static_cast<std::size_t>(window.start[from] - 1);
    count[static_cast<std::size_t>(k)] = static_cast<std::size_t>(window.extent[from]);
    block_values *= count[static_cast<std::size_t>(k)];
  }
  if (block_values > grid.size()) check_read(NC_EEDGE);
  // Other numeric types are converted by the library; a value it cannot
  // represent in single precision fails the read.
  check_read(nc_get_vara_float(dataset_id, variable_id, start.data(), count.data(), grid.data()));
}

}  // namespace sohc
