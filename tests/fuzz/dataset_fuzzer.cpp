// Fuzz target: the bytes are written as the dataset and opened and read the
// way the tool opens and reads it (all four fields, whatever fails on the
// way). A crash, hang or sanitizer report is a finding.
#include <netcdf.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/grid.hpp"
#include "dataset/dataset_access.hpp"

namespace {

const std::string& dataset_path() {
  static const std::string path = [] {
    char pattern[] = "/tmp/sohc_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern) + "/sohc_all.nc";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = dataset_path();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();

  int dataset_id = 0;
  if (sohc::try_open_dataset(path.c_str(), dataset_id) != NC_NOERR) return 0;
  static auto grid = std::make_unique<sohc::field_grid>();
  constexpr sohc::read_window window = {{1, 1, 1}, {sohc::nx, sohc::ny, 1}};
  for (const char* name : {"ohc", "sst", "ssha", "omld"}) {
    int variable_id = 0;
    if (sohc::try_lookup_variable(dataset_id, name, variable_id) == NC_NOERR) {
      sohc::try_read_variable(dataset_id, variable_id, window, *grid);
    }
  }
  nc_close(dataset_id);
  return 0;
}
