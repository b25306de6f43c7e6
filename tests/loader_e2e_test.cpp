// The built loader in a pseudo-terminal: the small logo with "Presents . . .", the large
// logo, the captions, a key that ends it and stays unread, and the terminal afterwards.
// The caption cycle's length on a real terminal is measured by `make bench`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kRule = repeat("\u2500", 79);

TEST(LoaderTerminal, LogosThenCaptionsUntilAKeyThatStaysUnread) {
  e2e::Pty p({.program = "loader"});

  ASSERT_TRUE(p.wait_for_text(35, 15, "Presents . . ."));
  EXPECT_EQ(p.row_text(8, 31, 47),
            "\u2588\u2588 \u2588\u2588 \u2588\u2588\u2580\u2588\u2584 "
            "\u2588\u2588 \u2588\u2588");  // the small logo's first line
  EXPECT_EQ(p.row_text(23), std::string(80, ' '));

  // The large logo erases the page, with its frame rules on rows 23 and 25.
  ASSERT_TRUE(p.wait_until([&] { return p.row_text(23, 1, 79) == kRule; }, "the large logo"));
  EXPECT_EQ(p.row_text(25, 1, 79), kRule);
  EXPECT_NE(p.row_text(15, 35, 48), "Presents . . .");
  EXPECT_EQ(p.cell(1, 1).text(), "\u2591");

  ASSERT_TRUE(p.wait_for_text(33, 24, "Proudly Presents"));
  p.send("x");
  EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(255));

  // The key was only looked at: it waits for whatever reads the terminal next.
  EXPECT_EQ(p.leftover_input(), "x");
  // The terminal is restored; the picture is not: the logo stays, the cursor stands at
  // column 1 of row 25 where the last line end left it.
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(p.cursor().visible);
  EXPECT_EQ(p.cursor().row, 25);
  EXPECT_EQ(p.cursor().column, 1);
  EXPECT_EQ(p.row_text(23, 1, 79), kRule);
  EXPECT_EQ(e2e::foreign_output(p.output()), std::vector<std::string>{});
}

}  // namespace
