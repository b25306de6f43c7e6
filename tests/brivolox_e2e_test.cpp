// The built brivolox in a pseudo-terminal: the whole questionnaire through real key
// sequences, some boxes read back as a terminal shows them, the file and the terminal
// afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pty_harness.h"
#include "scratch_dir.h"
#include "screen_marks.h"

namespace {

namespace key = e2e::key;

class BrivoloxTerminal : public ::testing::Test {
 protected:
  std::string read(const char* name) const { return scratch_.read(name); }

  vrx_testing::ScratchDir scratch_{"brivolox_e2e"};
  const std::filesystem::path& dir_ = scratch_.path();
};

std::string repeat(std::string_view utf8, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += utf8;
  return out;
}

// Waits until the cursor stands at (column, row): the host places it after the frame's
// cells, so the whole frame has arrived.
testing::AssertionResult settled(e2e::Pty& p, int column, int row) {
  return p.wait_until(
      [&] {
        const e2e::CursorView c = p.cursor();
        return c.column == column && c.row == row;
      },
      "cursor at " + std::to_string(column) + "," + std::to_string(row));
}

// Background colour of a cell as the 16-colour terminal holds it.
int bg_of(const e2e::Pty& p, int column, int row) { return p.cell(column, row).bg.index; }

TEST_F(BrivoloxTerminal, AWholeApplicationThroughRealKeys) {
  e2e::Pty p({.program = "brivolox", .cwd = dir_.string()});

  // The title bar on row 1 and the welcome box.
  ASSERT_TRUE(p.wait_for_text(screen_marks::kWelcomeColumn, screen_marks::kWelcomeRow,
                              screen_marks::kWelcomeQuestion));
  ASSERT_TRUE(settled(p, 58, 12));  // just after the question mark
  EXPECT_EQ(p.row_text(1, 19, 61), "Brivolox Application Package - Version 1.01");
  EXPECT_EQ(p.row_text(7, 37, 45), " Welcome ");
  EXPECT_EQ(p.cell(21, 7).text(), "\u2554");   // top left corner
  EXPECT_EQ(p.cell(63, 14).text(), "\u2588");  // the shadow's far corner
  EXPECT_EQ(p.cell(63, 14).fg.index, e2e::ansi_index(8));
  EXPECT_EQ(bg_of(p, 30, 9), e2e::ansi_index(3));
  p.send("y");

  ASSERT_TRUE(p.wait_for_text(26, 7, "What is your handle/alias?"));
  ASSERT_TRUE(settled(p, 31, 9));
  EXPECT_EQ(p.row_text(24, 24, 56), "Personal Data/General Information");
  EXPECT_EQ(p.row_text(9, 31, 45), repeat("\u2592", 15));  // the placeholder
  // Typing over the placeholder, erasing with Backspace (the terminal's 127).
  p.send("Night Owx");
  p.send(key::backspace);
  p.send("l");
  ASSERT_TRUE(p.wait_for_text(31, 9, "Night Owl\u2592"));
  p.send(key::enter);
  ASSERT_TRUE(p.wait_for_text(37, 8, " What is your real name?"));
  p.send("Jane Roe\r");
  ASSERT_TRUE(p.wait_for_text(17, 11, "What is your voice phone number?"));
  p.send("555-0123\r");
  ASSERT_TRUE(p.wait_for_text(19, 12, "us to call you?"));
  p.send("Evenings\r");
  ASSERT_TRUE(p.wait_for_text(29, 7, "Can we call you collect?"));
  p.send("n");

  ASSERT_TRUE(p.wait_for_text(39, 8, " Location Info "));
  p.send("Springfield\rOH\r12345\r");
  ASSERT_TRUE(p.wait_for_text(22, 9, " BBS Information "));
  p.send("The Owl's Nest\r555-0199\rOwlBoard 2.1\r");

  // The mailer list: Up wraps the bar to the last row, Down brings it back to the first.
  ASSERT_TRUE(p.wait_for_text(20, 3, " Mailer Software "));
  ASSERT_TRUE(settled(p, 38, 4));  // at the right end of the bar
  EXPECT_EQ(p.row_text(24, 15, 64), "Move Highlighter with Arrow Keys - ENTER to Select");
  EXPECT_EQ(bg_of(p, 20, 4), e2e::ansi_index(1));
  p.send(key::up);
  ASSERT_TRUE(settled(p, 38, 19));
  EXPECT_EQ(bg_of(p, 20, 19), e2e::ansi_index(1));
  EXPECT_EQ(bg_of(p, 20, 4), e2e::ansi_index(3));
  p.send(key::down);
  ASSERT_TRUE(settled(p, 38, 4));
  EXPECT_EQ(bg_of(p, 20, 4), e2e::ansi_index(1));
  p.send(key::enter);
  ASSERT_TRUE(p.wait_for_text(32, 7, "Do you run your mailer"));
  p.send("y");

  ASSERT_TRUE(p.wait_for_text(31, 5, " Nodelist Flags "));
  ASSERT_TRUE(settled(p, 59, 6));
  EXPECT_EQ(p.row_text(24, 8, 71),
            "Press ENTER to selects flags that apply to you - Q when yer done");
  p.send(key::down);
  p.send(key::enter);
  p.send(key::down);
  p.send(key::down);
  p.send(key::enter);
  ASSERT_TRUE(settled(p, 59, 9));  // the bar on V42b
  EXPECT_EQ(bg_of(p, 21, 9), e2e::ansi_index(1));
  p.send("q");

  ASSERT_TRUE(p.wait_for_text(13, 13, "1st User Reference"));
  p.send("Red Fox\rBlue Jay\r\r");
  ASSERT_TRUE(p.wait_for_text(37, 10, "1st BBS Reference"));
  p.send("The Den\rFox Hole\rJay's Perch\r");

  // The ending screen, the cursor hidden; one key ends the run with status 1.
  ASSERT_TRUE(p.wait_until(
      [&] {
        return p.row_text(15).find("Press any key") != std::string::npos && !p.cursor().visible;
      },
      "the ending screen with the cursor hidden"));
  p.send(" ");
  EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(1));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  EXPECT_TRUE(e2e::below_the_picture(p));

  EXPECT_EQ(read("BRIVOLOX.TXT"),
            "Personal/General Info\r\n---------------------\r\nHandle: Night Owl\r\n"
            "Real Name: Jane Roe\r\nPhone: 555-0123\r\nTime to Call: Evenings\r\nCollect: N\r\n"
            "\r\nLocation Info\r\n-------------\r\nCity: Springfield\r\nState: OH\r\n"
            "Zip: 12345\r\n"
            "\r\nBBS Info\r\n--------\r\nName: The Owl's Nest\r\nPhone: 555-0199\r\n"
            "Software: OwlBoard 2.1\r\n"
            "\r\nMailer/Nodelist Info\r\n--------------------\r\nMailer: XA, CM\r\n"
            "Nodelist Flags: V32b V42b \r\n"
            "\r\nUser References\r\n---------------\r\n1st: Red Fox\r\n2nd: Blue Jay\r\n"
            "3rd: \r\n"
            "\r\nBBS References\r\n--------------\r\n1st: The Den\r\n2nd: Fox Hole\r\n"
            "3rd: Jay's Perch\r\n");
}

TEST_F(BrivoloxTerminal, DecliningLeavesAnEarlierFileAndEndsWithStatusOne) {
  const std::string earlier = "Handle: Someone\r\n";
  std::ofstream(dir_ / "BRIVOLOX.TXT", std::ios::binary) << earlier;
  e2e::Pty p({.program = "brivolox", .cwd = dir_.string()});
  ASSERT_TRUE(p.wait_for_text(screen_marks::kWelcomeColumn, screen_marks::kWelcomeRow,
                              screen_marks::kWelcomeQuestion));
  p.send("N");
  EXPECT_EQ(p.wait_exit(), e2e::ExitStatus::exited(1));
  EXPECT_TRUE(e2e::same_modes(p.modes(), p.modes_before()));
  // The picture stays; the shell's prompt goes below its last row (23), not into the box.
  EXPECT_EQ(p.row_text(12, 22, 57), "      Do you want to continue [Y/N]?");
  EXPECT_EQ(p.cursor().row, 24);
  EXPECT_TRUE(e2e::below_the_picture(p));
  EXPECT_EQ(read("BRIVOLOX.TXT"), earlier);
}

}  // namespace
