#include "summary/summary_row.hpp"

#include "summary/summary_cells.hpp"

namespace sohc {
namespace {

// A cell as its column writes it: the text kinds (which hold text from
// outside) marked where they begin like a formula; every cell quoted where
// it holds a comma, a quote or a line break.
std::string written_cell(const column_definition& column, const std::string& text) {
  switch (column.kind) {
    case cell_kind::text:
    case cell_kind::status:
      return csv_text_cell(text);
    default:
      return csv_field(text);
  }
}

}  // namespace

std::string summary_row::written() const {
  std::string row;
  for (const column_definition& column : summary_columns) {
    if (column.column > 0) row += ',';
    row += written_cell(column, cells_[column.column]);
  }
  row += '\n';
  return row;
}

}  // namespace sohc
