/*
 * Pins down how the text page behaves through its public calls. No Screen is shared between tests:
 * one is built, driven by writes, cursor moves or box operations, then its cells, cursor, bells or
 * marks are read back. The scroll test keeps a plain byte array beside the page and applies the
 * same changes to it, so the two must agree after each step. The marks test runs a table of
 * changes in order on one page, so a later entry starts from the state the earlier ones left.
 */
#include "screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace console {
namespace {

Screen with_wrap(Wrap rule) {
  Screen s;
  s.set_wrap(rule);
  return s;
}

TEST(ScreenWrap, EightyGlyphsAndALineEndLeaveNoEmptyRowUnderDeferredWrap) {
  Screen s = with_wrap(Wrap::deferred);
  s.write(std::string(80, 'x'));
  EXPECT_EQ(s.cursor().column, 80);
  EXPECT_EQ(s.cursor().row, 1);
  s.line_end();
  EXPECT_EQ(s.cursor().column, 1);
  EXPECT_EQ(s.cursor().row, 2);
}

TEST(ScreenWrap, DeferredWrapHappensWhenTheNextGlyphComes) {
  Screen s = with_wrap(Wrap::deferred);
  s.write(std::string(80, 'x') + "y");
  EXPECT_EQ(s.at(1, 2).glyph, 'y');
  EXPECT_EQ(s.cursor().column, 2);
  EXPECT_EQ(s.cursor().row, 2);
}

TEST(ScreenWrap, ImmediateWrapMovesToTheNextRowAtOnce) {
  Screen s = with_wrap(Wrap::immediate);
  s.move_to(80, 24);
  s.write("z");
  EXPECT_EQ(s.at(80, 24).glyph, 'z');
  EXPECT_EQ(s.cursor().column, 1);
  EXPECT_EQ(s.cursor().row, 25);
}

TEST(ScreenWrap, PastRowTwentyFiveThePageScrollsUnderEitherRule) {
  // Both rules end in the same picture by different steps: under the immediate rule the 80th 'b'
  // already scrolls the page, under the deferred rule the 'c' does. Either way it scrolls once, so
  // the b's land on row 24 and 'c' opens row 25.
  for (Wrap rule : {Wrap::deferred, Wrap::immediate}) {
    Screen s = with_wrap(rule);
    s.write("top");
    s.move_to(1, 25);
    s.set_colors(attribute(14, 1));
    s.write(std::string(80, 'b'));
    s.write("c");
    EXPECT_EQ(s.row_text(1, 1, 3), "   ") << "row 1 scrolled away";
    EXPECT_EQ(s.row_text(24), std::string(80, 'b'));
    EXPECT_EQ(s.at(1, 25).glyph, 'c');
    EXPECT_EQ(s.at(2, 25), (Cell{' ', attribute(14, 1)})) << "new row in the current colours";
  }
}

TEST(ScreenWrite, ControlBytesActAndDoNotShow) {
  Screen s;
  s.move_to(5, 3);
  // From column 5: 'a' and 'b' fill 5 and 6, byte 8 steps back to 6 where 'c' replaces 'b', and 13
  // returns to column 1 for 'd'. Byte 10 keeps the column, so 'e' lands at (2, 4), not (1, 4).
  s.write("ab\bc\rd\ne\a");
  EXPECT_EQ(s.row_text(3, 1, 6), "d   ac");
  EXPECT_EQ(s.at(2, 4).glyph, 'e');
  EXPECT_EQ(s.bells(), 1u);
  s.move_to(1, 5);
  s.write("\b\b");
  EXPECT_EQ(s.cursor().column, 1) << "backspace stops at column 1";
}

TEST(ScreenWrite, GlyphWritesShowControlBytes) {
  Screen s;
  for (char c : std::string_view("\x1B\t\a\n")) {
    s.write_glyph(static_cast<std::uint8_t>(c), s.colors());
  }
  EXPECT_EQ(s.row_text(1, 1, 4), "\x1B\t\a\n");
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_EQ(s.cursor().column, 5);
}

TEST(ScreenWrite, ClearUsesTheCurrentColoursAndHomesTheCursor) {
  Screen s;
  s.write("junk");
  s.set_foreground(3);
  s.set_background(1);
  s.clear();
  // The far corner was never written by "junk", so its colours show that the whole page was
  // blanked.
  EXPECT_EQ(s.at(80, 25), (Cell{' ', attribute(3, 1)}));
  EXPECT_EQ(s.cursor().column, 1);
  EXPECT_EQ(s.cursor().row, 1);
}

TEST(ScreenCursor, OffPagePositionsAreIgnored) {
  Screen s;
  s.move_to(10, 10);
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}}) s.move_to(c, r);
  EXPECT_EQ(s.cursor().column, 10);
  EXPECT_EQ(s.cursor().row, 10);
}

TEST(ScreenRect, SaveAndRestoreRoundTripCornersIncluded) {
  Screen s;
  // The attribute gives the row and the glyph minus the row gives the column, so no two cells are
  // alike and a cell put back in the wrong place shows up.
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      s.put(c, r, {static_cast<std::uint8_t>(c + r), static_cast<std::uint8_t>(r)});
  const Screen before = s;
  const Rect box{21, 7, 63, 14};
  auto saved = s.save(box);
  // 43 columns by 8 rows is 344 cells, 688 bytes; the last cell's glyph is therefore at 686 and
  // its attribute at 687.
  ASSERT_EQ(saved.size(), 688u);
  EXPECT_EQ(saved[0], before.at(21, 7).glyph);
  EXPECT_EQ(saved[686], before.at(63, 14).glyph);
  for (int r = 7; r <= 14; ++r)
    for (int c = 21; c <= 63; ++c) s.put(c, r, {0xDB, 0x33});
  s.move_to(3, 3);
  s.restore(box, saved);
  EXPECT_EQ(s.bytes(), before.bytes());
  EXPECT_EQ(s.cursor().column, 3) << "the cursor stays";
}

TEST(ScreenRect, NothingForARectangleNotInsideThePage) {
  Screen s;
  EXPECT_TRUE(s.save({70, 1, 81, 2}).empty());
  EXPECT_TRUE(s.save({5, 5, 4, 6}).empty());
  const Screen before = s;
  // 12 columns by 3 rows at 2 bytes is exactly the size this rectangle asks for, so only its
  // position can make restore refuse it.
  s.restore({70, 24, 81, 26}, std::vector<std::uint8_t>(12 * 3 * 2, 'x'));
  s.restore({1, 1, 2, 2}, std::vector<std::uint8_t>(3, 'x'));  // wrong size
  EXPECT_EQ(s.bytes(), before.bytes());
}

TEST(ScreenLoad, StoredScreenCopiesInOneMove) {
  Screen s;
  PageBytes stored{};
  // Cut to a byte, the pattern repeats only every 256 bytes, while a row is 160, so a copy shifted
  // by one row would not match.
  for (int i = 0; i < kPageBytes; ++i) stored[i] = static_cast<std::uint8_t>(i * 7);
  s.move_to(4, 4);
  s.load(stored);
  EXPECT_EQ(s.bytes(), stored);
  EXPECT_EQ(s.cursor().column, 4);
}

// Scrolling moves every row up one: the page read whole, by row, by cell and by saved box
// is the page that moving every row would have left, at every step.
TEST(ScreenScroll, ScrolledPagesReadAsIfEveryRowHadMoved) {
  Screen s;
  PageBytes moved = s.bytes();  // the same page, every row moved on each scroll
  // Byte offset of a cell's glyph, its attribute following: (1, 1) is 0 and (80, 25) is 3998.
  const auto cell = [](int column, int row) { return ((row - 1) * kColumns + column - 1) * 2; };
  for (int n = 0; n < 60; ++n) {
    const auto attr = static_cast<std::uint8_t>(n % 0x80);
    const auto glyph = static_cast<std::uint8_t>('A' + n % 26);
    const int column = 1 + n % kColumns, row = 1 + n % kRows;
    s.put(column, row, {glyph, attr});
    moved[cell(column, row)] = glyph;
    moved[cell(column, row) + 1] = attr;
    s.scroll_up(attr);
    // Source and destination overlap by 23 rows, which memmove allows and memcpy does not.
    std::memmove(moved.data(), moved.data() + kColumns * 2, (kRows - 1) * kColumns * 2);
    for (int c = 1; c <= kColumns; ++c) {
      moved[cell(c, kRows)] = ' ';
      moved[cell(c, kRows) + 1] = attr;
    }
    const std::string when = "after " + std::to_string(n + 1) + " scrolls";
    for (int r = 1; r <= kRows; ++r) {
      ASSERT_TRUE(
          std::equal(s.row_bytes(r).begin(), s.row_bytes(r).end(), moved.begin() + cell(1, r)))
          << "row " << r << " " << when;
    }
    // The cell just put now stands one row higher. One put in row 1 has left the page, so row 1 is
    // read instead.
    ASSERT_EQ(s.at(column, std::max(row - 1, 1)),
              (Cell{moved[cell(column, std::max(row - 1, 1))],
                    moved[cell(column, std::max(row - 1, 1)) + 1]}))
        << when;
    ASSERT_EQ(s.save({1, 20, kColumns, kRows}),
              std::vector<std::uint8_t>(moved.begin() + cell(1, 20), moved.end()))
        << when;
    if (n % 7 == 0) {
      ASSERT_EQ(s.bytes(), moved) << when;
    }
  }
  // A stored screen loaded onto a scrolled page, and saved and restored boxes, stay exact.
  PageBytes stored{};
  for (int i = 0; i < kPageBytes; ++i) stored[i] = static_cast<std::uint8_t>(i * 13);
  s.scroll_up();
  s.load(stored);
  EXPECT_EQ(s.bytes(), stored);
  s.scroll_up();
  const std::vector<std::uint8_t> box = s.save({3, 2, 70, 25});
  // Wiping the page first makes the comparison below depend on restore; otherwise the box would
  // still be there.
  s.clear();
  s.restore({3, 2, 70, 25}, box);
  EXPECT_EQ(s.save({3, 2, 70, 25}), box);
  EXPECT_EQ(s.row_text(24, 3, 3), std::string(1, static_cast<char>(stored[cell(3, 25)])));
}

// Each change marks the columns it wrote in the rows it wrote, and only those; a change of
// the cursor alone marks the page but no row. Marks add up until they are cleared.
TEST(ScreenMarks, ChangesMarkTheColumnsTheyWrite) {
  Screen s;
  EXPECT_TRUE(s.marked()) << "a new page is still to be shown";
  EXPECT_EQ(s.mark(13).first, 1);
  EXPECT_EQ(s.mark(13).last, kColumns);
  using Span = std::pair<int, int>;
  const auto spans = [&s] {
    std::map<int, Span> marked;
    for (int r = 1; r <= kRows; ++r) {
      if (!s.mark(r).empty()) marked[r] = {s.mark(r).first, s.mark(r).last};
    }
    return marked;
  };
  const std::map<int, Span> all = [] {
    std::map<int, Span> m;
    for (int r = 1; r <= kRows; ++r) m[r] = {1, kColumns};
    return m;
  }();
  struct Case {
    const char* what;
    std::function<void()> change;
    std::map<int, Span> rows;
  };
  const std::uint8_t run[] = {'x', 'y'};
  const std::vector<std::uint8_t> cells(6 * 3 * 2, 'c');
  // The order matters: each change acts on the page as the previous ones left it, and only the
  // marks are cleared in between. A put counts only if it alters the cell, so an entry must not
  // repeat what is already there.
  const Case cases[] = {
      {"put",
       [&] {
         s.put(5, 7, {'a', 7});
       },
       {{7, {5, 5}}}},
      {"two puts in a row",
       [&] {
         // A row keeps one span, not a list, so columns 10 to 29 count as marked although neither
         // put touched them.
         s.put(30, 7, {'a', 7}), s.put(9, 7, {'b', 7});
       },
       {{7, {9, 30}}}},
      {"run", [&] { s.put_run(10, 3, run, 7); }, {{3, {10, 11}}}},
      {"blank",
       [&] {
         s.blank({3, 4, 80, 5}, 7);
       },
       {{4, {3, 80}}, {5, {3, 80}}}},
      {"restore",
       [&] {
         s.restore({1, 9, 6, 11}, cells);
       },
       {{9, {1, 6}}, {10, {1, 6}}, {11, {1, 6}}}},
      {"write across the row end",
       [&] {
         s.move_to(79, 12);
         // Under the default immediate rule 'a' and 'b' take columns 79 and 80 and 'c' goes to (1,
         // 13), so two rows are marked.
         s.write("abc");
       },
       {{12, {79, 80}}, {13, {1, 1}}}},
      {"cursor", [&] { s.move_to(2, 2), s.set_cursor_shape(0, 7); }, {}},
      {"visibility", [&] { s.set_cursor_visible(false); }, {}},
      {"line feed at the foot",
       [&] {
         s.move_to(1, 25);
         s.line_feed();
       },
       all},
      {"clear", [&] { s.clear(); }, all},
      {"load", [&] { s.load(PageBytes{}); }, all},
  };
  for (const Case& c : cases) {
    s.clear_marks();
    EXPECT_FALSE(s.marked());
    c.change();
    EXPECT_TRUE(s.marked()) << c.what;
    EXPECT_EQ(spans(), c.rows) << c.what;
  }
  s.clear_marks();
  // Relies on the "visibility" case having hidden the cursor; were it still visible, this call
  // would mark the page.
  s.set_cursor_visible(false);  // as it was
  s.set_colors(attribute(14, 1));
  EXPECT_FALSE(s.marked()) << "neither changes what is shown";
  s.put(40, 20, {'a', 7});
  s.put(41, 21, {'a', 7});
  const Screen copy = s;
  EXPECT_EQ(copy.mark(20).first, 40) << "a copy keeps the marks";
  EXPECT_EQ(copy.mark(21).last, 41);
}

}  // namespace
}  // namespace console
