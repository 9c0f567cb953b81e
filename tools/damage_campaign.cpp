// A process-level damage campaign: runs a program (sohc_stats by default
// usage) on randomly damaged copies of a dataset and counts how each run
// ended. Crashes inside the netCDF or HDF5 library cannot be survived by an
// in-process fuzzer; here every run is its own process.
//
// Usage: damage_campaign TOOL SAMPLE COPIES SEED [SPAN] [KEEP_DIR [REFERENCE]]
//   TOOL       the program, run with no arguments in a fresh directory that
//              holds the damaged copy as sohc_all.nc and a directory data
//   SAMPLE     the intact dataset
//   COPIES     how many damaged copies
//   SEED       the random seed (the same seed gives the same copies)
//   SPAN       damage falls into the first SPAN bytes (default 4096)
//   KEEP_DIR   copies that ended by a signal or ran over the time limit are
//              kept there as <kind>_<copy>.nc
//   REFERENCE  another build of the program (an earlier version, say), run
//              on each copy too: a copy on which the two end otherwise, or
//              write other bytes or another line, is counted and kept as
//              differs_<copy>.nc
// Prints one line per way of ending ("status 3: 1890") and exits 1 when any
// run ended by a signal or ran over the limit, or differed from the
// reference.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr auto time_limit = std::chrono::seconds(20);
constexpr auto poll_interval = std::chrono::milliseconds(2);

std::vector<char> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One to four changes: a random byte, or a big-endian word set to a value
// that damaged headers are known to carry (near 2^31, all ones, zero, random).
void damage(std::vector<char>& bytes, std::size_t span, std::mt19937_64& random) {
  const std::size_t limit = std::min(span, bytes.size());
  if (limit < 4) return;
  const std::uint32_t words[] = {0x7FFFFFF0U, 0x80000000U, 0xFFFFFFFFU, 0U};
  const int changes = std::uniform_int_distribution<int>(1, 4)(random);
  for (int c = 0; c < changes; ++c) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, limit - 4)(random);
    switch (std::uniform_int_distribution<int>(0, 2)(random)) {
      case 0:
        bytes[at] = static_cast<char>(random());
        break;
      case 1: {
        const std::uint32_t word = words[random() % std::size(words)];
        for (int k = 0; k < 4; ++k)
          bytes[at + static_cast<std::size_t>(k)] = static_cast<char>(word >> (24 - 8 * k));
        break;
      }
      default:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        break;
    }
  }
}

// Runs the tool in `directory`, its standard error into `errors`, and says
// how it ended.
std::string run(const char* tool, const fs::path& directory, const fs::path& errors) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    const int null_device = open("/dev/null", O_WRONLY);
    const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_device < 0 || error_file < 0 || dup2(null_device, 1) < 0 || dup2(error_file, 2) < 0) {
      _exit(126);
    }
    execl(tool, tool, static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return "timed out";
    }
    std::this_thread::sleep_for(poll_interval);
  }
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

// Every file under `directory` with its bytes, and how the run ended.
std::map<std::string, std::vector<char>> outcome_of(const fs::path& directory,
                                                    const std::string& ending,
                                                    const fs::path& errors) {
  std::map<std::string, std::vector<char>> files = {{"<ending>", {ending.begin(), ending.end()}},
                                                    {"<stderr>", read_all(errors)}};
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), directory)] = read_all(entry);
  }
  return files;
}

// A fresh directory holding the copy as the dataset and a data directory.
void prepare(const fs::path& directory, const std::vector<char>& bytes) {
  fs::remove_all(directory);
  fs::create_directories(directory / "data");
  write_all(directory / "sohc_all.nc", bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: damage_campaign TOOL SAMPLE COPIES SEED [SPAN] [KEEP_DIR]\n");
    return 2;
  }
  const char* tool = argv[1];
  const std::vector<char> sample = read_all(argv[2]);
  const long copies = std::stol(argv[3]);
  std::mt19937_64 random(std::stoull(argv[4]));
  const std::size_t span = argc > 5 ? std::stoul(argv[5]) : 4096;
  const fs::path keep = argc > 6 ? fs::path(argv[6]) : fs::path();
  const char* reference = argc > 7 ? argv[7] : nullptr;
  if (!keep.empty()) fs::create_directories(keep);

  char pattern[] = "/tmp/damage_campaign_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const fs::path work = pattern;
  std::map<std::string, long> endings;
  bool faults = false;
  for (long copy = 0; copy < copies; ++copy) {
    std::vector<char> bytes = sample;
    damage(bytes, span, random);
    const fs::path directory = work / "run";
    prepare(directory, bytes);
    const std::string ending = run(tool, directory, work / "errors");
    ++endings[ending];
    if (reference != nullptr) {
      const fs::path again = work / "reference";
      prepare(again, bytes);
      const std::string reference_ending = run(reference, again, work / "reference_errors");
      if (outcome_of(directory, ending, work / "errors") !=
          outcome_of(again, reference_ending, work / "reference_errors")) {
        ++endings["differs from the reference"];
        faults = true;
        if (!keep.empty()) write_all(keep / ("differs_" + std::to_string(copy) + ".nc"), bytes);
      }
    }
    if (ending.starts_with("signal") || ending == "timed out") {
      faults = true;
      if (!keep.empty()) {
        const std::string kind = ending == "timed out" ? "hang" : "crash";
        write_all(keep / (kind + "_" + std::to_string(copy) + ".nc"), bytes);
      }
    }
  }
  fs::remove_all(work);
  for (const auto& [ending, count] : endings) std::printf("%s: %ld\n", ending.c_str(), count);
  return faults ? 1 : 0;
}
