/*
 * Checks the timer tree by timing work that burns real processor time. One test prints the table
 * to a temporary file and reads it back; the other inspects the children of timer_root() after an
 * exception. The tree is shared by the tests, so each resets it first and last.
 */
#include "base/timers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/platform.h"
#include "support/runner.h"

namespace tazel {
namespace {

// Spends `seconds` of processor time as the timers count it.
void burn(double seconds) {
  const double start = processor_seconds();
  while (processor_seconds() - start < seconds) {
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text after the last newline is dropped: "a\nb" gives only "a".
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(Timers, TableIsSortedByTimeAndIndentedByDepth) {
  reset_timings();
  timed("saving files", [] { burn(0.01); });
  // About 0.04 s with the nested 0.03, against 0.02 for the later top-level loading and 0.01 for
  // saving, so this row comes first.
  timed("parsing .TP2 files", [] {
    timed("loading files", [] { burn(0.03); });
    burn(0.01);
  });
  timed("loading files", [] { burn(0.02); });
  testing::TempDir dir;
  auto out = OutputChannel::open_file(dir.file("t"), WriteMode::Binary);
  print_timings(*out, "title\n");
  out->close();
  auto lines = lines_of(testing::read_file(dir.file("t")));
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("title", lines[0]);
  EXPECT_EQ("TOTAL                                   ", lines[1].substr(0, 40));
  EXPECT_EQ("  parsing .TP2 files", lines[2].substr(0, 20));
  EXPECT_EQ("    loading files   ", lines[3].substr(0, 20));
  EXPECT_EQ("  loading files     ", lines[4].substr(0, 20));
  EXPECT_EQ("  saving files      ", lines[5].substr(0, 20));
  EXPECT_EQ(" s", lines[1].substr(lines[1].size() - 2));
  // 40 columns for the name and 8 for the time with its unit.
  EXPECT_EQ(48u, lines[1].size());
  reset_timings();
}

TEST(Timers, FailureLeavesTheStackAsItWas) {
  reset_timings();
  EXPECT_THROW(timed("outer", [] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(42, timed("next", [] { return 42; }));
  const TimerNode& root = timer_root();
  ASSERT_EQ(2u, root.children.size());
  // The newest child comes first. Had the throw left "outer" open, "next" would hang below it.
  EXPECT_EQ("next", root.children[0]->name);
  EXPECT_EQ(0.0, root.children[1]->time);
  EXPECT_TRUE(root.children[0]->children.empty());
  reset_timings();
}

}  // namespace
}  // namespace tazel
