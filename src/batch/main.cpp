// sohc_batch: sohc_stats in many directories at once, with one summary.
#include <sched.h>

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_run.hpp"
#include "batch/directory_list.hpp"
#include "batch/directory_worker.hpp"
#include "batch/list_fingerprint.hpp"
#include "batch/output_place.hpp"
#include "batch/plugin_directories.hpp"
#include "batch/reading_text.hpp"
#include "batch/repeated_entries.hpp"
#include "batch/shard.hpp"
#include "batch/stop_signals.hpp"
#include "batch/summary_file.hpp"
#include "batch/summary_join.hpp"
#include "batch/usage_error.hpp"
#include "command_line/program_help.hpp"
#include "command_line/reading_options.hpp"
#include "common/diagnostic.hpp"
#include "common/process_edges.hpp"
#include "common/shown_text.hpp"

namespace {

using sohc::batch::usage_error;

// The forms of the command line, as --help shows them (and the man page's
// SYNOPSIS and the README repeat them).
constexpr std::array<std::string_view, 4> synopsis = {
    "sohc_batch [-j N] [--timeout SECONDS] [--summary FILE [--resume]] "
    "[--shard K/N | slurm | --block SIZE:INDEX | SIZE:slurm] [--quicklook] "
    "[--stats-only | --summary-only] [--outputs DIR] "
    "[--dataset NAME] [--variable ROLE=[FILE:]NAME]... [--record N | --records all|FIRST:LAST] "
    "[--level K] "
    "[--region BOX | --whole-grid] [--cf | --as-stored] "
    "[--weights area [--cell-area [FILE:]VAR]] [--fields LIST] [--mask [FILE:]VAR] ENTRY...",
    "sohc_batch [OPTIONS] --from LIST | -",
    "sohc_batch --join LIST [--summary FILE] SUMMARY...",
    "sohc_batch --help | --version",
};

// The groups of the options in --help. --join takes those of the last two
// only (and the summaries to join in place of directories).
constexpr std::string_view directories_group = "Directories";
constexpr std::string_view running_group = "Running";
constexpr std::string_view summary_group = "The summary";
constexpr std::string_view joining_group = "Joining summaries";
constexpr std::array join_groups = {summary_group, joining_group};

// The most runs at once: far beyond the cores of any one machine (each run
// is a worker process and its reader).
constexpr std::size_t most_runs_at_once = 4096;

// A directory's time limit: from a millisecond (the batch's clock) to a
// year (far from where the clock's arithmetic would overflow).
constexpr double shortest_timeout = 0.001;
// 31,536,000 seconds, the whole number that time_limit's message prints.
constexpr double longest_timeout = 365.0 * 24 * 3600;

[[noreturn]] void fail_usage(const std::string& what) {
  sohc::end_with(sohc::exit_status::usage_error,
                 sohc::usage_line(sohc::batch::batch_program, what));
}

// The number of runs at once: a whole number from 1 to most_runs_at_once.
CLI::Validator run_count() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::size_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
            value > most_runs_at_once) {
          return "expected a whole number of directories at once from 1 to " +
                 std::to_string(most_runs_at_once) + ", not " + sohc::quoted_shown(text);
        }
        return {};
      },
      "");
}

// A directory's time limit in seconds, within the range the batch's clock
// handles; NaN is no time.
CLI::Validator time_limit() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' ||
            !(value >= shortest_timeout && value <= longest_timeout)) {
          return "expected seconds from " + std::to_string(shortest_timeout).substr(0, 5) + " to " +
                 std::to_string(static_cast<long long>(longest_timeout)) + ", not " +
                 sohc::quoted_shown(text);
        }
        return {};
      },
      "");
}

// The processors this process may run on.
std::size_t available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the affinity mask, not the machine's processors: a process bound to 4 of 64 cores
  // starts 4 runs by default. Where the call fails, as it does when the kernel's mask is larger
  // than cpu_set_t, one run at a time is the fallback.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  return 1;
}

// The directories to run: those named, then those of the list, then the
// part of them asked for; and where they come from, as the summary
// records it.
struct run_part {
  std::vector<std::string> directories;
  sohc::batch::summary_origin origin;
  sohc::batch::entries_found found;  // in the whole list
};

run_part part_to_run(std::vector<std::string> directories, const std::string& list_source,
                     const std::string& shard_text, const std::string& block_text,
                     const sohc::batch::stop_signals& stop) {
  const auto environment = [](const char* name) {
    return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread
  };
  if (!list_source.empty()) {
    const auto listed = sohc::batch::read_directory_list(list_source, &stop);
    directories.insert(directories.end(), listed.begin(), listed.end());
  }
  // The whole list, not only the part taken: two tasks of a job array must
  // not run one directory either.
  const auto found = sohc::batch::refuse_repeated_entries(directories, &stop);
  sohc::batch::summary_origin origin{.list = sohc::batch::list_fingerprint(directories),
                                     .share = std::string(sohc::whole_list_share),
                                     .reading = {}};  // from the options, once all are read
  if (!shard_text.empty()) {
    const auto share = sohc::batch::parse_shard(shard_text, environment);
    directories = sohc::batch::take_share(directories, share);
    origin.share = sohc::batch::share_text(share);
  }
  if (!block_text.empty()) {
    const auto block = sohc::batch::parse_block(block_text, environment);
    directories = sohc::batch::take_block(directories, block);
    origin.share = sohc::batch::share_text(block);
  }
  return {.directories = std::move(directories), .origin = std::move(origin), .found = found};
}

int join(const std::string& list, std::vector<std::string> summaries,
         const std::string& summary_path) {
  sohc::batch::join_request request{
      .list_source = list, .summaries = std::move(summaries), .output = std::nullopt};
  // Without --summary the output stays nullopt, which stands for standard output; an empty path is
  // never passed on as a file's name.
  if (!summary_path.empty()) request.output = summary_path;
  return sohc::code_of(sohc::batch::join_summaries(request));
}

// The command line as given, each option by its name.
struct command_line {
  std::vector<std::string> directories;
  std::string list_source;
  std::size_t jobs = available_cores();
  double timeout_seconds = 300;
  std::string summary_path;
  std::string shard_text;
  std::string block_text;
  bool draw_figures = false;
  bool resume = false;
  bool stats_only = false;
  bool summary_only = false;
  std::string outputs_directory;
  std::string join_list;
  sohc::reading_texts reading;
};

void define_options(CLI::App& app, command_line& line) {
  const std::string directories(directories_group);
  const std::string running(running_group);
  const std::string summary(summary_group);
  app.add_option("ENTRY", line.directories,
                 "a directory to run in, or a dataset file to read in place (with --join: a "
                 "summary to join)")
      ->group(directories);
  app.add_option("--from", line.list_source,
                 "read entries from the file LIST, one a line (- for standard input)")
      ->type_name("LIST")
      ->group(directories);
  app.add_option("--shard", line.shard_text,
                 "take the K-th (0-based) of N interleaved shares of the list, or the share of "
                 "this Slurm array task (slurm)")
      ->type_name("K/N")
      ->group(directories);
  app.add_option("--block", line.block_text,
                 "take block INDEX (0-based) of the list cut in blocks of SIZE, or with "
                 "SIZE:slurm this Slurm array task's block; for job arrays")
      ->type_name("SIZE:INDEX")
      ->group(directories);
  app.add_option("-j,--jobs", line.jobs, "directories run at once (default: the number of cores)")
      ->check(run_count())
      ->type_name("N")
      ->group(running);
  app.add_option("--timeout", line.timeout_seconds, "seconds a directory's run may take")
      ->check(time_limit())
      ->capture_default_str()
      ->type_name("SECONDS")
      ->group(running);
  app.add_flag("--quicklook", line.draw_figures,
               "after each successful run, also draw sohc_quicklook's figure "
               "(sohc_all_quicklook.png); with --summary FILE, also the archive's figure "
               "beside it (FILE with .png for .csv)")
      ->group(running);
  app.add_flag("--stats-only", line.stats_only,
               "write no dumps: only each directory's statistics file (and the summary)")
      ->group(running);
  app.add_flag("--summary-only", line.summary_only, "write no file for any entry: only the summary")
      ->group(running);
  app.add_option("--outputs", line.outputs_directory,
                 "write each entry's files under DIR (made as needed), at a place named after "
                 "the entry, never beside its dataset")
      ->type_name("DIR")
      ->group(running);
  app.add_option("--summary", line.summary_path,
                 "write a CSV table: one row per directory and field (- for standard output)")
      ->type_name("FILE")
      ->group(summary);
  app.add_flag("--resume", line.resume,
               "keep from the --summary FILE an earlier batch wrote the directories it ran to "
               "success on the dataset that is there now; run the others")
      ->group(running);
  sohc::add_reading_options(app, line.reading);
  sohc::add_weighting_options(app, line.reading);
  sohc::add_fields_option(app, line.reading);
  sohc::add_records_option(app, line.reading);
  sohc::add_mask_option(app, line.reading);
  app.add_option("--join", line.join_list,
                 "join the summaries SUMMARY... of parts of the list in the file LIST into one "
                 "summary of the list, in its order (to standard output, or --summary FILE)")
      ->type_name("LIST")
      ->group(std::string(joining_group));
  app.set_version_flag("--version", "sohc_batch " SOHC_VERSION);
}

// What the command line asks for besides the options' own values: each
// option where it may stand, the directories somewhere.
void check_command_line(const CLI::App& app, const command_line& line) {
  if (!line.join_list.empty()) {
    if (line.directories.empty()) throw usage_error("--join: no summary given");
    const auto others = sohc::given_outside(app, join_groups);
    if (!others.empty()) {
      throw usage_error("--join: takes no option but --summary, not " +
                        sohc::option_name(*others.front()));
    }
    return;
  }
  if (line.directories.empty() && line.list_source.empty()) {
    throw usage_error("no directory given");
  }
  if (line.summary_only && line.stats_only) {
    throw usage_error("--summary-only and --stats-only: one way of choosing what is written");
  }
  if (line.summary_only && !line.outputs_directory.empty()) {
    throw usage_error("--summary-only and --outputs: --summary-only writes no file for an entry");
  }
  if (line.summary_only && line.draw_figures) {
    throw usage_error("--summary-only and --quicklook: --summary-only writes no figure");
  }
  if (line.reading.records && line.draw_figures) {
    throw usage_error(
        "--records and --quicklook: a figure is of one record; sohc_quicklook --record N draws "
        "one, sohc_quicklook --summary the series");
  }
  if (line.summary_only && line.summary_path.empty()) {
    throw usage_error("--summary-only: needs --summary FILE (or - for standard output)");
  }
  if (!line.shard_text.empty() && !line.block_text.empty()) {
    throw usage_error("--shard and --block: one way of taking a part of the list");
  }
  if (line.resume && (line.summary_path.empty() || line.summary_path == "-")) {
    throw usage_error("--resume: needs the summary file of --summary FILE");
  }
}

// A dataset file entry read in place writes nothing beside it: without an
// outputs directory its numbers are only in the summary, which must be
// asked for.
void refuse_unwritten_files(const command_line& line, const run_part& part) {
  const auto file = part.found.first_dataset_file;
  if (!file || !line.outputs_directory.empty() || !line.summary_path.empty()) return;
  throw usage_error("entry " + std::to_string(file->place + 1) + " (" +
                    sohc::quoted_shown(file->name) +
                    ") is a dataset file, read in place with nothing written beside it: "
                    "--summary FILE or --outputs DIR keeps its numbers");
}

// `stop` holds SIGINT and SIGTERM from the batch's first step on; a join
// gives them back (it ends on them as any program does).
int run(int argc, char** argv, std::optional<sohc::batch::stop_signals>& stop) {
  CLI::App app(
      "Runs sohc_stats in each directory (each holding sohc_all.nc and a data\n"
      "directory): the same files, line and status in each as sohc_stats gives\n"
      "there, several directories at once, with one summary of them all.",
      "sohc_batch");
  sohc::show_synopsis(app, synopsis);
  command_line line;
  define_options(app, line);
  sohc::reading_choice reading;
  run_part part;
  try {
    app.parse(argc, argv);
    check_command_line(app, line);
    if (line.join_list.empty()) {
      const auto chosen = sohc::reading_from(line.reading);
      if (const auto* fault = std::get_if<std::string>(&chosen)) throw usage_error(*fault);
      reading = std::get<sohc::reading_choice>(chosen);
    }
    if (!line.summary_path.empty()) sohc::batch::check_summary_target(line.summary_path);
    if (line.join_list.empty()) {
      part = part_to_run(std::move(line.directories), line.list_source, line.shard_text,
                         line.block_text, *stop);
      sohc::batch::refuse_entries_among_plugins(part.directories);
      refuse_unwritten_files(line, part);
    } else {
      part.directories = std::move(line.directories);  // the summaries to join
    }
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The command line's library quotes the arguments as they were given.
    fail_usage(sohc::shown_text(e.what()));
  } catch (const usage_error& e) {
    fail_usage(e.what());
  }

  if (!line.join_list.empty()) {
    stop.reset();
    return join(line.join_list, std::move(part.directories), line.summary_path);
  }
  sohc::batch::batch_request request;
  request.directories = std::move(part.directories);
  request.origin = std::move(part.origin);
  request.reading = std::move(reading);
  request.outputs = line.summary_only ? sohc::run_outputs::none
                    : line.stats_only ? sohc::run_outputs::statistics_only
                                      : sohc::run_outputs::statistics_and_dumps;
  if (!line.outputs_directory.empty()) {
    request.outputs_directory = line.outputs_directory;
    sohc::batch::make_outputs_directory(line.outputs_directory);
  }
  request.jobs = line.jobs;
  request.timeout = std::chrono::duration<double>(line.timeout_seconds);
  if (!line.summary_path.empty()) request.summary_path = line.summary_path;
  request.figures = line.draw_figures ? sohc::batch::figure_drawing::after_each_run
                                      : sohc::batch::figure_drawing::none;
  request.origin.reading =
      sohc::batch::reading_text({.reading = request.reading,
                                 .outputs = request.outputs,
                                 .outputs_directory = request.outputs_directory,
                                 .figures = request.figures});
  request.earlier =
      line.resume ? sohc::batch::earlier_summary::resumed : sohc::batch::earlier_summary::ignored;
  request.stop = &*stop;
  return sohc::code_of(sohc::batch::run_batch(request));
}

}  // namespace

int main(int argc, char** argv) {
  // First: a SIGINT or SIGTERM from here on stops the batch as its own.
  std::optional<sohc::batch::stop_signals> stop(std::in_place);
  sohc::secure_process_edges();
  try {
    return run(argc, argv, stop);
  } catch (const std::exception& e) {
    // Only the command line's library and memory exhaustion throw.
    sohc::end_with(sohc::exit_status::output_failure,
                   std::string(sohc::batch::batch_program) + ": " + e.what());
  }
}
