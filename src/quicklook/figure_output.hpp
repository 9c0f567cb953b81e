// The figure's file: its format from the name's extension, written through
// a checked output file, so a failure to create, write or close it ends the
// program with the output failure status and a line naming the file.
#pragma once

#include <cairo.h>

#include <functional>
#include <optional>
#include <string>

namespace sohc::quicklook {

enum class figure_format { png, pdf, svg };

// The name that begins the figure's diagnostics, wherever it is drawn.
inline constexpr const char* quicklook_program = "sohc_quicklook";

// The format named by the extension of `path` (.png, .pdf, .svg), if any.
std::optional<figure_format> format_of(const std::string& path);

// Creates the file at `path` and writes into it what `draw` draws on a
// surface of `width` by `height` device units in `format`.
void write_figure(const std::string& path, figure_format format, double width, double height,
                  const std::function<void(cairo_t*)>& draw);

}  // namespace sohc::quicklook
