// What a summary keeps of how its rows were made, beside the variables and
// files each row names: the choices that change a directory's numbers or
// the files written for it, so that no summary is resumed by a batch that
// reads or writes otherwise. Words separated by spaces, in this order, each
// only where it differs from sohc_stats's way: "decoded", "record N",
// "level K", "region LAT_MIN:LAT_MAX,LON_MIN:LON_MAX", "whole-grid",
// "weights area", "cell-area [FILE:]VAR", "stats-only", "summary-only",
// "outputs DIR", "quicklook". sohc_stats's way is the empty text.
//
// Values decoded, the default, are "decoded" on every row, also where
// decoding changes nothing: a summary of values read as stored (with
// --as-stored, or by a version that read them so without options) is then
// never taken for one of decoded values. Summaries of earlier versions
// hold "cf" for --cf, which read a window stored (..., longitude,
// latitude) turned, as no batch reads it now.
#pragma once

#include <string>

#include "batch/directory_worker.hpp"
#include "fields/reading_choice.hpp"
#include "run_sequence/run_sequence.hpp"

namespace sohc::batch {

struct made_as {
  const reading_choice& reading;
  run_outputs outputs;
  const std::optional<std::string>& outputs_directory;
  figure_drawing figures;
};

std::string reading_text(const made_as& way);

}  // namespace sohc::batch
