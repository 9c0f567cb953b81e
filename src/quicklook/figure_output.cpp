#include "quicklook/figure_output.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/grid.hpp"
#include "common/program_name.hpp"
#include "io/output_file.hpp"
#include "quicklook/png_writer.hpp"

namespace sohc::quicklook {
namespace {

// cairo's stream callback: every byte goes through the checked file, which
// ends the program itself when a write fails.
cairo_status_t write_to(void* file, const unsigned char* data, unsigned int length) {
  static_cast<output_file*>(file)->write(
      std::string_view(reinterpret_cast<const char*>(data), length));
  return CAIRO_STATUS_SUCCESS;
}

[[noreturn]] void drawing_failed(cairo_status_t status) {
  std::fprintf(stderr, "%s: cannot draw the figure: %s\n", program_name(),
               cairo_status_to_string(status));
  std::exit(output_failure_status);
}

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) drawing_failed(status);
}

// The PNG's image, 13 MB at the default scale, in memory that the kernel
// may back with 2 MiB pages: touching it for the first time then costs a
// few faults instead of thousands. The memory lives until the program ends.
cairo_surface_t* image_in_large_pages(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) drawing_failed(CAIRO_STATUS_NO_MEMORY);
  ::madvise(memory, size, MADV_HUGEPAGE);
  return cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory),
                                             CAIRO_FORMAT_RGB24, width, height, stride);
}

}  // namespace

std::optional<figure_format> format_of(const std::string& path) {
  const auto ends_with = [&](std::string_view suffix) { return path.ends_with(suffix); };
  if (ends_with(".png")) return figure_format::png;
  if (ends_with(".pdf")) return figure_format::pdf;
  if (ends_with(".svg")) return figure_format::svg;
  return std::nullopt;
}

void write_figure(const std::string& path, figure_format format, double width, double height,
                  const std::function<void(cairo_t*)>& draw) {
  output_file file = output_file::create(path.c_str());
  cairo_surface_t* surface = nullptr;
  switch (format) {
    case figure_format::png:
      surface = image_in_large_pages(static_cast<int>(std::ceil(width)),
                                     static_cast<int>(std::ceil(height)));
      break;
    case figure_format::pdf:
      surface = cairo_pdf_surface_create_for_stream(write_to, &file, width, height);
      // No time stamp: the same dataset gives the same file.
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, "");
      break;
    case figure_format::svg:
      surface = cairo_svg_surface_create_for_stream(write_to, &file, width, height);
      break;
  }
  check(cairo_surface_status(surface));
  cairo_t* cairo = cairo_create(surface);
  draw(cairo);
  check(cairo_status(cairo));
  cairo_destroy(cairo);
  if (format == figure_format::png) write_png(surface, file);
  cairo_surface_finish(surface);
  check(cairo_surface_status(surface));
  cairo_surface_destroy(surface);
  file.close();
}

}  // namespace sohc::quicklook
