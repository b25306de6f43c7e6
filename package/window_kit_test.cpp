/*
 * These tests draw boxes and title bars on a Bench, a console that already shows the stored intro
 * screen, and compare the page cell by cell with a copy of its bytes taken beforehand. A box test
 * goes through open, check, close, check, because closing relies on the cells that opening stored
 * under the same box number. The bar tests look at the row painted, at the rows around it and at
 * the colours and cursor left behind. Each case builds a new Bench, so no drawing carries over
 * from the case before.
 */
#include "package/window_kit.h"

#include <gtest/gtest.h>

#include <string>

#include "package/test_support.h"

namespace package {
namespace {

using console::Cell;
using testing::Bench;

// An attribute holds the background in the high digit and the foreground in the low one: 0x3F is
// white (15) on cyan (3), 0x08 dark grey (8) on black.
constexpr std::uint8_t kWhiteOnCyan = 0x3F, kCyanOnCyan = 0x33, kShadow = 0x08, kWhiteOnBlue = 0x1F;

// The corners are those of the border; the shadow reaches two columns and one row beyond them.
struct BoxCase {
  int col1, row1, col2, row2, boxnum;
  const char* title;
  // Each half is rounded down by itself: " Welcome " has 9 characters, so 21 + 40 / 2 - 9 / 2 = 21
  // + 20 - 4 = 37. Halving the difference once, (40 - 9) / 2 = 15, would give 36.
  int title_column;  // worked out by hand from the placing rule
};

// Every box of the program.
const BoxCase kBoxes[] = {
    {21, 7, 61, 13, 0, " Welcome ", 37},
    {24, 6, 53, 11, 1, "", 38},
    {36, 7, 62, 12, 2, "", 49},
    {15, 10, 50, 14, 3, "", 32},
    {12, 10, 40, 16, 4, "", 26},
    {27, 6, 54, 9, 5, "", 40},
    {33, 8, 60, 14, 6, " Location Info ", 39},
    {12, 9, 48, 15, 7, " BBS Information ", 22},
    {17, 3, 39, 20, 8, " Mailer Software ", 20},
    {30, 6, 55, 9, 9, "", 42},
    {18, 5, 61, 17, 10, " Nodelist Flags ", 31},
    {11, 11, 54, 17, 11, " User References ", 24},
    {35, 8, 77, 14, 12, " BBS References ", 48},
};

TEST(DialogBox, DrawsEveryBoxOfTheProgramAndRestoresTheBackgroundExactly) {
  for (const BoxCase& b : kBoxes) {
    SCOPED_TRACE("box " + std::to_string(b.boxnum));
    Bench bench;
    auto& con = bench.con;
    con.set_colors(7, 0);
    con.move_cursor(5, 5);
    const console::PageBytes before = bench.screen().bytes();
    const auto at = [&](int c, int r) { return bench.screen().at(c, r); };
    // Reads the old cell from the byte copy, two bytes a cell, row by row: column 21 of row 7
    // starts at (6 * 80 + 20) * 2 = 1000.
    const auto under = [&](int c, int r) {
      return Cell{before[static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2)],
                  before[static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2 + 1)]};
    };

    dialog_box(bench.s, b.col1, b.row1, b.col2, b.row2, b.boxnum, b.title);

    // The saved rectangle includes the shadow: box 0 takes 43 columns by 8 rows, 344 cells or 688
    // bytes.
    const std::size_t cells =
        static_cast<std::size_t>((b.col2 - b.col1 + 3) * (b.row2 - b.row1 + 2));
    EXPECT_EQ(bench.s.boxbuffer[static_cast<std::size_t>(b.boxnum)].size(), 2 * cells);
    EXPECT_EQ(at(b.col1, b.row1), (Cell{0xC9, kWhiteOnCyan}));
    EXPECT_EQ(at(b.col2, b.row1), (Cell{0xBB, kWhiteOnCyan}));
    EXPECT_EQ(at(b.col1, b.row2), (Cell{0xC8, kWhiteOnCyan}));
    EXPECT_EQ(at(b.col2, b.row2), (Cell{0xBC, kWhiteOnCyan}));
    EXPECT_EQ(at(b.col1 + 1, b.row2), (Cell{0xCD, kWhiteOnCyan}));
    EXPECT_EQ(at(b.col2 - 1, b.row2), (Cell{0xCD, kWhiteOnCyan}));
    EXPECT_EQ(at(b.col1, b.row2 - 1), (Cell{0xBA, kWhiteOnCyan}));
    EXPECT_EQ(at(b.col2, b.row1 + 1), (Cell{0xBA, kWhiteOnCyan}));
    EXPECT_EQ(at(b.col1 + 1, b.row1 + 1), (Cell{0xDB, kCyanOnCyan}));
    EXPECT_EQ(at(b.col2 - 1, b.row2 - 1), (Cell{0xDB, kCyanOnCyan}));
    // Shadow: the bottom from col1 + 2 to col2 + 2, the right side from row1 + 1 to row2.
    for (int c = b.col1 + 2; c <= b.col2 + 2; ++c)
      EXPECT_EQ(at(c, b.row2 + 1), (Cell{0xDB, kShadow}));
    for (int r = b.row1 + 1; r <= b.row2; ++r) {
      EXPECT_EQ(at(b.col2 + 1, r), (Cell{0xDB, kShadow}));
      EXPECT_EQ(at(b.col2 + 2, r), (Cell{0xDB, kShadow}));
    }
    // The four cells of the saved rectangle that nothing draws on.
    EXPECT_EQ(at(b.col2 + 1, b.row1), under(b.col2 + 1, b.row1));
    EXPECT_EQ(at(b.col2 + 2, b.row1), under(b.col2 + 2, b.row1));
    EXPECT_EQ(at(b.col1, b.row2 + 1), under(b.col1, b.row2 + 1));
    EXPECT_EQ(at(b.col1 + 1, b.row2 + 1), under(b.col1 + 1, b.row2 + 1));
    // Next to the rectangle nothing changes.
    EXPECT_EQ(at(b.col1 - 1, b.row1), under(b.col1 - 1, b.row1));
    // The rightmost box ends at column 77, so col2 + 3 is at most 80 and stays on the page.
    EXPECT_EQ(at(b.col2 + 3, b.row2), under(b.col2 + 3, b.row2));

    // The title in the top border; the border runs on unbroken on both sides of it.
    const std::string title = b.title;
    // One past the title: 37 + 9 = 46 for box 0. With an empty title it equals title_column, so
    // the loop below expects border throughout and the cursor at the title column.
    const int end = b.title_column + static_cast<int>(title.size());
    if (!title.empty()) {
      EXPECT_EQ(bench.screen().row_text(b.row1, b.title_column, end - 1), title);
    }
    for (int c = b.col1 + 1; c < b.col2; ++c) {
      if (c >= b.title_column && c < end) {
        // The glyphs were compared through row_text above; only the colour is left to check.
        EXPECT_EQ(at(c, b.row1).attr, kWhiteOnCyan);
      } else {
        EXPECT_EQ(at(c, b.row1), (Cell{0xCD, kWhiteOnCyan})) << "column " << c;
      }
    }
    EXPECT_EQ(bench.screen().cursor().column, end);
    EXPECT_EQ(bench.screen().cursor().row, b.row1);
    EXPECT_TRUE(bench.screen().cursor().visible);
    EXPECT_EQ(bench.screen().colors(), kWhiteOnCyan);

    // Closing leaves colours and cursor alone and puts back every cell.
    con.set_colors(12, 5);
    con.move_cursor(70, 23);
    clear_dialog_box(bench.s, b.col1, b.row1, b.col2, b.row2, b.boxnum);
    // Comparing the whole page also catches leftovers of the shadow, which lies outside the
    // border.
    EXPECT_EQ(bench.screen().bytes(), before);
    EXPECT_EQ(bench.screen().colors(), console::attribute(12, 5));
    EXPECT_EQ(bench.screen().cursor().column, 70);
    EXPECT_EQ(bench.screen().cursor().row, 23);
  }
}

// Box 6 opens over part of box 0, so its slot holds pieces of box 0 and not of the background.
// Closing box 0 first would let box 6 put those pieces back afterwards.
TEST(DialogBox, OverlappingBoxesClosedInReverseOrderRestoreTheScreenAsItWas) {
  Bench bench;
  const console::PageBytes background = bench.screen().bytes();
  dialog_box(bench.s, 21, 7, 61, 13, 0, " Welcome ");
  const console::PageBytes with_first = bench.screen().bytes();
  dialog_box(bench.s, 33, 8, 60, 14, 6, " Location Info ");
  clear_dialog_box(bench.s, 33, 8, 60, 14, 6);
  EXPECT_EQ(bench.screen().bytes(), with_first);
  clear_dialog_box(bench.s, 21, 7, 61, 13, 0);
  EXPECT_EQ(bench.screen().bytes(), background);
}

TEST(TitleLine, CentresEachMessageOnAFreshBarAndLeavesTheCursorAfterIt) {
  struct Case {
    const char* message;
    int topbot, row, column;
  };
  // The columns follow 40 - length / 2: 43 characters give 40 - 21 = 19. The -3 case shows that a
  // value other than 1 means row 24.
  const Case cases[] = {
      {"Brivolox Application Package - Version 1.01", 1, 1, 19},
      {"Move Highlighter with Arrow Keys - ENTER to Select", 2, 24, 15},
      {"Press ENTER to selects flags that apply to you - Q when yer done", 2, 24, 8},
      {"Personal Data/General Information", 2, 24, 24},
      {"Personal Data/General Information", -3, 24, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Bench bench;
    // Painting column 80 of row 24 wraps the cursor to row 25, whose text must survive that.
    const std::string row25 = bench.screen().row_text(25);
    // A longer message first: the shorter one must leave no remnant of it.
    title_line(bench.s, std::string(78, 'x'), c.topbot);
    // The 78 letters started at 40 - 39 = 1 and filled columns 1 to 78, on both sides of where
    // this message goes.
    title_line(bench.s, c.message, c.topbot);
    const std::string message = c.message;
    const int end = c.column + static_cast<int>(message.size());
    for (int col = 1; col <= 80; ++col) {
      const Cell cell = bench.screen().at(col, c.row);
      if (col >= c.column && col < end) {
        EXPECT_EQ(cell, (Cell{static_cast<std::uint8_t>(message[col - c.column]), kWhiteOnBlue}));
      } else {
        EXPECT_EQ(cell.glyph, 0xDB) << "column " << col;
        // A full block shows only its foreground, so the background is left unchecked here.
        EXPECT_EQ(console::foreground_of(cell.attr), 1) << "column " << col;
      }
    }
    EXPECT_EQ(bench.screen().cursor().column, end);
    EXPECT_EQ(bench.screen().cursor().row, c.row);
    EXPECT_EQ(bench.screen().colors(), kWhiteOnBlue);
    EXPECT_EQ(bench.screen().row_text(25), row25);
  }
}

// Starting from 14 on 5, only the foreground may change, which gives 1 on 5.
TEST(ClearTitle, PaintsTheWholeBarBlueKeepingTheBackgroundColour) {
  struct Case {
    int topbot, row;
  };
  for (const Case c : {Case{1, 1}, Case{2, 24}, Case{0, 24}}) {
    SCOPED_TRACE("topbot " + std::to_string(c.topbot));
    Bench bench;
    const console::PageBytes before = bench.screen().bytes();
    bench.con.set_colors(14, 5);
    clear_title(bench.s, c.topbot);
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(bench.screen().at(col, c.row), (Cell{0xDB, console::attribute(1, 5)}));
    }
    for (int r = 1; r <= 25; ++r) {
      // The other 24 rows must match byte for byte, so a scroll caused by the wrap at the end of
      // the bar would show up here.
      if (r == c.row) continue;
      for (int col = 1; col <= 80; ++col) {
        const std::size_t i = static_cast<std::size_t>(((r - 1) * 80 + col - 1) * 2);
        ASSERT_EQ(bench.screen().at(col, r), (Cell{before[i], before[i + 1]})) << col << "," << r;
      }
    }
    EXPECT_EQ(bench.screen().colors(), console::attribute(1, 5));
    EXPECT_EQ(bench.screen().cursor().column, 1);
    // The last block wraps the cursor, to row 2 or row 25.
    EXPECT_EQ(bench.screen().cursor().row, c.row + 1);
  }
}

}  // namespace
}  // namespace package
