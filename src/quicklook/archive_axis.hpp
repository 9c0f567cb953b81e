// Where each directory of an archive lies along its figure's x axis: at
// the date of its record, in months (archive_dates.hpp), when directories
// have dates; a directory without one between those that have, by its
// place in the list; all of them by their place in the list when none
// has a date. Neighbours along the axis are joined by lines unless a gap
// lies between them wider than the archive's usual step: a month missing
// from monthly dates is a gap as a failed month is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quicklook/summary_series.hpp"

namespace sohc::quicklook {

enum class axis_kind { dates, list };

struct archive_axis {
  axis_kind kind;
  std::vector<double> x;           // each directory's place: months, or list places
  std::vector<std::size_t> order;  // the directories along the axis (in the list's order at ties)
  double step;                     // the usual distance between neighbours
  double low, high;                // the span drawn, half a step beyond the ends

  // Whether the line between directories `a` and `b`, neighbours along the
  // axis, crosses a gap.
  bool gap_between(std::size_t a, std::size_t b) const;
};

archive_axis axis_of(const archive_series& series);

// A tick of a date axis: its place in months and its label, empty for a
// tick without one (every year between labelled ones).
struct date_tick {
  std::int64_t month;
  std::string label;
};

// Ticks at whole years (labelled "1990") or months ("1990-03") from `low`
// to `high` months, at most `most_labels` of them labelled: a step of 1,
// 2, 3 or 6 months, or of 1, 2 or 5 times a power of ten years.
std::vector<date_tick> date_ticks(double low, double high, std::size_t most_labels);

}  // namespace sohc::quicklook
