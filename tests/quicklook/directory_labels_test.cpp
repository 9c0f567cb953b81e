// Directory names labelled by what tells them apart, cut only between
// their components.
#include "quicklook/directory_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sohc::quicklook {
namespace {

TEST(DirectoryLabels, KeepWhatDiffersBetweenNames) {
  struct label_case {
    std::vector<std::string> names;
    // Ends in a slash unless empty. A name's last component stays out of it, so "run/2003/" alone
    // still has "2003" left as its label.
    std::string common_start;
    // One per name, in the same order. A shared ending goes too: "/data/exp/1990/out" and
    // "/data/exp/1991/out" leave "1990" and "1991".
    std::vector<std::string> labels;
  };
  const label_case cases[] = {
      {{"run/1990-01/", "run/1990-02/"}, "run/", {"1990-01", "1990-02"}},
      {{"/data/exp/1990/out", "/data/exp/1991/out"}, "/data/exp/", {"1990", "1991"}},
      {{"1990-01", "1990-02"}, "", {"1990-01", "1990-02"}},
      // Not inside a component: "1990-01" and "1999-12" share "199".
      {{"a/1990-01", "a/1999-12"}, "a/", {"1990-01", "1999-12"}},
      {{"run/2003/"}, "run/", {"2003"}},
      {{"run", "run/extra"}, "", {"run", "run/extra"}},
      {{"same/dir", "same/dir"}, "same/", {"dir", "dir"}},
      {{"x/1/out", "x/2/out", "y/3/out"}, "", {"x/1", "x/2", "y/3"}},
  };
  for (const label_case& c : cases) {
    // Every case needs at least one name, since front() on an empty vector is undefined.
    SCOPED_TRACE(c.names.front());
    const directory_labels labels = labels_of(c.names);
    EXPECT_EQ(labels.common_start, c.common_start);
    EXPECT_EQ(labels.labels, c.labels);
  }
}

}  // namespace
}  // namespace sohc::quicklook
