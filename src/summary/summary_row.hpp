// One row of the summary as it is written: its cells set by column, each
// written as its column's kind asks (text marked where it begins like a
// formula, and quoted where it must be), joined once.
#pragma once

#include <array>
#include <string>

#include "summary/summary_columns.hpp"

namespace sohc {

class summary_row {
 public:
  // The cell's text as it is (printable, unmarked); a cell not set is empty.
  void set(summary_column column, std::string text) { cells_[column] = std::move(text); }
  const std::string& cell(summary_column column) const { return cells_[column]; }

  // The row as the summary holds it, with its line end.
  std::string written() const;

 private:
  std::array<std::string, summary_column_count> cells_;
};

}  // namespace sohc
