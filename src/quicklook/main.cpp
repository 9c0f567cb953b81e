// sohc_quicklook: the four fields of "sohc_all.nc" drawn as maps in one
// figure, with a colour bar and the statistics line of each; or, with
// --summary, the statistics of a whole archive from a batch's summary.
#include <CLI/CLI.hpp>
#include <exception>
#include <string>

#include "common/diagnostic.hpp"
#include "common/process_edges.hpp"
#include "quicklook/archive_figure.hpp"
#include "quicklook/quicklook_run.hpp"

namespace {

using sohc::exit_status;
using sohc::quicklook::quicklook_program;

constexpr int largest_scale = 16;
constexpr const char* usage = "(usage: sohc_quicklook [-o FILE] [--scale N] [--summary FILE])";

[[noreturn]] void usage_error(const std::string& what) {
  sohc::end_with(exit_status::usage_error,
                 std::string(quicklook_program) + ": " + what + ' ' + usage);
}

int run(int argc, char** argv) {
  sohc::secure_process_edges();
  CLI::App app(
      "Draws the four fields of sohc_all.nc (ohc, sst, ssha, omld) in the working\n"
      "directory as maps in one figure, each with a colour bar and its statistics;\n"
      "with --summary, each field's statistics over the directories of a batch's summary.",
      quicklook_program);
  std::string figure_path = sohc::quicklook::default_figure_name;
  int scale = sohc::quicklook::default_scale;
  std::string summary_path;
  auto* output = app.add_option("-o,--output", figure_path,
                                "the figure's file; .png, .pdf or .svg (with --summary: the "
                                "summary's name with .png for .csv)")
                     ->capture_default_str();
  app.add_option("--scale", scale, "pixels per grid point along each axis")
      ->check(CLI::Range(1, largest_scale))
      ->capture_default_str();
  app.add_option("--summary", summary_path,
                 "draw the summary FILE that sohc_batch --summary wrote, instead of a dataset");
  app.set_version_flag("--version", "sohc_quicklook " SOHC_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    usage_error(e.what());
  }
  const bool archive = !summary_path.empty();
  if (archive && output->count() == 0) {
    figure_path = sohc::quicklook::archive_figure_name(summary_path);
  }
  const auto format = sohc::quicklook::format_of(figure_path);
  if (!format) usage_error(figure_path + ": the name must end in .png, .pdf or .svg");
  if (archive) {
    sohc::quicklook::draw_archive_figure(summary_path, figure_path, *format, scale);
  } else {
    sohc::quicklook::run_quicklook(figure_path, *format, scale);
  }
  return sohc::code_of(exit_status::success);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Only the command line's library and memory exhaustion throw.
    sohc::end_with(exit_status::output_failure, std::string(quicklook_program) + ": " + e.what());
  }
}
