#include "quicklook/figure_output.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/diagnostic.hpp"
#include "common/memory_mapping.hpp"
#include "output/output_file.hpp"
#include "quicklook/png_writer.hpp"

namespace sohc::quicklook {
namespace {

// cairo's stream callback: the figure is kept whole in memory until it is
// drawn without a fault, and only then written.
cairo_status_t append_to(void* figure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(figure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

[[noreturn]] void drawing_failed(cairo_status_t status) {
  end_with(exit_status::output_failure,
           std::string(quicklook_program) +
               ": cannot draw the figure: " + cairo_status_to_string(status));
}

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) drawing_failed(status);
}

// The PNG's image, 13 MB at the default scale, in memory that the kernel
// may back with 2 MiB pages: touching it for the first time then costs a
// few faults instead of thousands. The memory is the caller's, and must
// outlive the surface.
cairo_surface_t* image_in_large_pages(int width, int height,
                                      std::optional<memory_mapping>& memory) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  memory = memory_mapping::private_zeroed(size);
  if (!memory) drawing_failed(CAIRO_STATUS_NO_MEMORY);
  return cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory->data()),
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
  std::string figure;
  std::optional<memory_mapping> image_memory;
  cairo_surface_t* surface = nullptr;
  switch (format) {
    case figure_format::png:
      surface = image_in_large_pages(static_cast<int>(std::ceil(width)),
                                     static_cast<int>(std::ceil(height)), image_memory);
      break;
    case figure_format::pdf:
      surface = cairo_pdf_surface_create_for_stream(append_to, &figure, width, height);
      // No time stamp: the same dataset gives the same file.
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, "");
      break;
    case figure_format::svg:
      surface = cairo_svg_surface_create_for_stream(append_to, &figure, width, height);
      break;
  }
  check(cairo_surface_status(surface));
  cairo_t* cairo = cairo_create(surface);
  draw(cairo);
  check(cairo_status(cairo));
  cairo_destroy(cairo);
  check(cairo_surface_status(surface));
  if (format == figure_format::png) {
    std::optional<std::string> png = encode_png(surface);
    if (!png) {
      end_with(exit_status::output_failure,
               std::string(quicklook_program) + ": cannot compress the figure");
    }
    figure = std::move(*png);
  }
  cairo_surface_finish(surface);
  check(cairo_surface_status(surface));
  cairo_surface_destroy(surface);
  // Only a figure drawn whole reaches its file, and only whole stays there.
  output_file file =
      // The path is the user's own (-o, or beside the summary they named):
      // a link in it is followed whoever made it.
      output_file::create(path.c_str(), quicklook_program, output_file::when_failed::removed,
                          output_file::directory_links::followed);
  file.write(figure);
  file.close();
}

}  // namespace sohc::quicklook
