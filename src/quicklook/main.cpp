// sohc_quicklook: the four fields of "sohc_all.nc" drawn as maps in one
// figure, with a colour bar and the statistics line of each.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "common/grid.hpp"
#include "common/process_edges.hpp"
#include "common/program_name.hpp"
#include "quicklook/quicklook_run.hpp"

namespace {

constexpr int usage_error_status = 2;
constexpr int largest_scale = 16;

int run(int argc, char** argv) {
  sohc::secure_process_edges(sohc::output_failure_status);
  CLI::App app(
      "Draws the four fields of sohc_all.nc (ohc, sst, ssha, omld) in the working\n"
      "directory as maps in one figure, each with a colour bar and its statistics.",
      "sohc_quicklook");
  std::string figure_path = sohc::quicklook::default_figure_name;
  int scale = sohc::quicklook::default_scale;
  app.add_option("-o,--output", figure_path, "the figure's file; .png, .pdf or .svg")
      ->capture_default_str();
  app.add_option("--scale", scale, "pixels per grid point along each axis")
      ->check(CLI::Range(1, largest_scale))
      ->capture_default_str();
  app.set_version_flag("--version", "sohc_quicklook " SOHC_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "sohc_quicklook: %s (usage: sohc_quicklook [-o FILE] [--scale N])\n",
                 e.what());
    return usage_error_status;
  }
  const auto format = sohc::quicklook::format_of(figure_path);
  if (!format) {
    std::fprintf(stderr,
                 "sohc_quicklook: %s: the name must end in .png, .pdf or .svg (usage: "
                 "sohc_quicklook [-o FILE] [--scale N])\n",
                 figure_path.c_str());
    return usage_error_status;
  }
  sohc::quicklook::run_quicklook(figure_path, *format, scale);
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  sohc::set_program_name("sohc_quicklook");
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Only the command line's library and memory exhaustion throw.
    std::fprintf(stderr, "sohc_quicklook: %s\n", e.what());
    return sohc::output_failure_status;
  }
}
