/*
 * Repeats the file operations of a run with the contents left out: each field is read into a
 * static grid that nothing looks at again, and each dump is cut from one block of spaces. The
 * steps go through check, so the first failure exits the process and later steps can rely on
 * earlier ones.
 */
#include "floor_sequence.hpp"

#include <fcntl.h>
#include <netcdf.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/grid.hpp"

namespace sohc::bench {
namespace {

constexpr std::size_t dump_bytes = 1560259;
constexpr std::size_t block_bytes = std::size_t{1024} * 101;  // the tool's block of records
constexpr std::size_t stats_bytes = 85;

std::array<char, block_bytes> block;
sohc::field_grid grids[4];

void check(bool ok) {
  if (!ok) std::exit(1);
}

// One write may take fewer bytes than asked, so the loop moves on by what was accepted until
// nothing is left.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    check(written > 0);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

int create(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  check(fd >= 0);
  return fd;
}

}  // namespace

int floor_run_in_working_directory() {
  std::memset(block.data(), ' ', block.size());
  const int stats_fd = create("data/sohc_all_statistics.dat");
  int ncid = 0;
  check(nc_open("sohc_all.nc", NC_NOWRITE, &ncid) == NC_NOERR);

  const char* names[] = {"ohc", "sst", "ssha", "omld"};
  const char* dumps[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
  for (int f = 0; f < 4; ++f) {
    int varid = 0;
    int rank = 0;
    nc_type type = NC_NAT;
    check(nc_inq_varid(ncid, names[f], &varid) == NC_NOERR);
    check(nc_inq_varndims(ncid, varid, &rank) == NC_NOERR);
    check(nc_inq_vartype(ncid, varid, &type) == NC_NOERR);
    // netCDF's C indices start at 0 with the slowest dimension first: one record, then its rows
    // and columns.
    const std::size_t start[] = {0, 0, 0};
    const std::size_t count[] = {1, sohc::ny, sohc::nx};
    check(nc_get_vara_float(ncid, varid, start, count, grids[f].data()) == NC_NOERR);

    const int fd = create(dumps[f]);
    // Fifteen full blocks of 103424 bytes make 1551360, and the sixteenth write carries the
    // remaining 8899.
    for (std::size_t at = 0; at < dump_bytes; at += block_bytes) {
      write_all(fd, block.data(), dump_bytes - at < block_bytes ? dump_bytes - at : block_bytes);
    }
    check(::close(fd) == 0);
  }
  for (int f = 0; f < 4; ++f) write_all(stats_fd, block.data(), stats_bytes);
  check(::close(stats_fd) == 0);
  return 0;
}

}  // namespace sohc::bench
