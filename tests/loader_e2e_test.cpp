// The built loader in a pseudo-terminal: the small logo with "Presents . . .", the large
// logo, the captions, a key that ends it and stays unread, the terminal afterwards, and
// the caption cycle timed on a real terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kRule = repeat("\u2500", 79);
const std::string kGroupLine = "VRX \u00BB Pigmentry Design";  // caption 1, from column 30
const std::string kLastCaption = "Greets To All, And To All A Good Night!";  // from column 21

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

// Caption 1 appears in dark grey at the start of every cycle; the time between those
// appearances is the cycle length, which absolute deadlines keep at 8925 ms.
TEST(LoaderTerminal, CaptionCycleKeepsItsLengthOverThreeCycles) {
  e2e::Pty p({.program = "loader"});
  const auto group_line_dark = [&] {
    return p.row_text(24, 30, 51) == kGroupLine && p.cell(30, 24).fg.index == e2e::ansi_index(8);
  };
  const auto last_caption = [&] { return p.row_text(24, 21, 59) == kLastCaption; };
  const std::chrono::milliseconds timeout{12000};

  std::vector<Clock::time_point> starts;
  for (int cycle = 0; cycle <= 3; ++cycle) {
    if (cycle > 0) {
      ASSERT_TRUE(p.wait_until(last_caption, "caption 6", timeout));
    }
    ASSERT_TRUE(p.wait_until(group_line_dark, "caption 1 in dark grey", timeout));
    starts.push_back(Clock::now());
  }
  p.send("x");
  EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(255));

  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  for (std::size_t i = 1; i < starts.size(); ++i) {
    const double cycle = ms(starts[i] - starts[i - 1]);
    std::printf("cycle %zu: %.1f ms\n", i, cycle);
    EXPECT_NEAR(cycle, 8925.0, 200.0) << "cycle " << i;
  }
  const double three = ms(starts[3] - starts[0]);
  std::printf("three cycles: %.1f ms (%.1f ms a cycle)\n", three, three / 3);
  // Deadlines do not drift: the error of three cycles is no larger than that of one.
  EXPECT_NEAR(three, 3 * 8925.0, 200.0);
}

}  // namespace
