// Names and diagnostics as the batch shows them: nothing a terminal or a
// spreadsheet takes for a control, and never two texts shown alike.
#include "common/shown_text.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sohc {
namespace {

TEST(PrintableText, ControlsAndBrokenUtf8AreEscapedAndPrintableTextIsNot) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"run 07", "run 07"},
      {"back\\slash", "back\\slash"},
      {"\xc3\x85ngstr\xc3\xb6m", "\xc3\x85ngstr\xc3\xb6m"},  // Ångström
      {"wave \xf0\x9f\x8c\x8a", "wave \xf0\x9f\x8c\x8a"},    // four bytes, U+1F30A
      {"bell\a", "\"bell\\x07\""},
      // An OSC sequence that would retitle the terminal.
      {"\x1b]0;owned\x07run", "\"\\x1b]0;owned\\x07run\""},
      {"tab\tline\nreturn\r", "\"tab\\tline\\nreturn\\r\""},
      {"del\x7f", "\"del\\x7f\""},
      {"c1 \xc2\x9b", "\"c1 \\xc2\\x9b\""},              // U+009B, a terminal's CSI
      {"cut \xc3", "\"cut \\xc3\""},                     // a sequence cut short
      {"overlong \xc0\xaf", "\"overlong \\xc0\\xaf\""},  // '/' in two bytes
      {"surrogate \xed\xa0\x80", "\"surrogate \\xed\\xa0\\x80\""},
      {"beyond \xf4\x90\x80\x80", "\"beyond \\xf4\\x90\\x80\\x80\""},
      {"\xff", "\"\\xff\""},
      // The quote that marks the escaped form, and what an escape is made of.
      {"\"quoted\"", "\"\\\"quoted\\\"\""},
      {"\"bell\\x07\"", "\"\\\"bell\\\\x07\\\"\""},
      {"back\\slash\a", "\"back\\\\slash\\x07\""},
  };
  std::set<std::string> shown;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shown_text(c.text), c.shown);
    EXPECT_EQ(shown_as_it_is(c.text), c.shown == c.text);
    EXPECT_TRUE(all_printable(shown_text(c.text)));
    shown.insert(shown_text(c.text));
  }
  EXPECT_EQ(shown.size(), std::size(cases)) << "two texts shown alike";
}

}  // namespace
}  // namespace sohc
