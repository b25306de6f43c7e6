// Layout rules of the two stored screens: where the artwork may stand, the blank rows the
// title bars and the command prompt rely on, and the texts the applicant must read.
#include "package/stored_screens.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace package {
namespace {

constexpr console::Cell kBlank{0x20, 0x0F};

console::Screen page_of(StoredScreen stored) {
  console::Screen page;
  page.load(stored);
  return page;
}

bool blank(const console::Screen& page, int row, int first = 1, int last = 80) {
  for (int col = first; col <= last; ++col) {
    if (page.at(col, row) != kBlank) return false;
  }
  return true;
}

// The visible text of rows first..last joined by single blanks.
std::string words(const console::Screen& page, int first, int last) {
  std::string joined;
  for (int row = first; row <= last; ++row) joined += page.row_text(row) + " ";
  return std::regex_replace(joined, std::regex(" +"), " ");
}

TEST(StoredScreens, NeitherSetsTheBlinkBit) {
  for (StoredScreen screen : {intro_screen(), end_screen()}) {
    for (std::size_t i = 1; i < screen.size(); i += 2) ASSERT_EQ(screen[i] & 0x80, 0) << i;
  }
}

TEST(StoredScreens, BackgroundKeepsItsArtworkClearOfTheBarsAndTheFoot) {
  const console::Screen intro = page_of(intro_screen());
  EXPECT_TRUE(blank(intro, 24));
  EXPECT_TRUE(blank(intro, 25));
  // Row 1, where the title bar goes: only the short run at columns 20-27.
  EXPECT_TRUE(blank(intro, 1, 1, 19));
  EXPECT_TRUE(blank(intro, 1, 28, 80));
  for (int col = 20; col <= 27; ++col) EXPECT_NE(intro.at(col, 1), kBlank) << col;
  // The emblem runs down the left side; the right side is clear between its two pieces.
  for (int row = 2; row <= 23; ++row) EXPECT_FALSE(blank(intro, row, 1, 36)) << row;
  for (int row : {10, 11, 23}) EXPECT_TRUE(blank(intro, row, 37, 80)) << row;
}

TEST(StoredScreens, BackgroundFramesAnEightLetterLogotype) {
  const console::Screen intro = page_of(intro_screen());
  constexpr int kLeft = 37, kRight = 79;
  for (int col = kLeft; col <= kRight; ++col) {
    EXPECT_NE(intro.at(col, 2), kBlank) << col;
    EXPECT_NE(intro.at(col, 9), kBlank) << col;
  }
  for (int row = 2; row <= 9; ++row) {
    EXPECT_NE(intro.at(kLeft, row).glyph, ' ') << row;
    EXPECT_NE(intro.at(kRight, row).glyph, ' ') << row;
    EXPECT_TRUE(blank(intro, row, kRight + 1, 80)) << row;
  }
  // Letters are block glyphs in the face colours; the columns holding them form one run
  // per letter of BRIVOLOX.
  const auto letter_column = [&](int col) {
    for (int row = 3; row <= 8; ++row) {
      const console::Cell cell = intro.at(col, row);
      const bool block = cell.glyph == 0xDB || cell.glyph == 0xDC || cell.glyph == 0xDF ||
                         cell.glyph == 0xDD || cell.glyph == 0xDE;
      if (block && console::foreground_of(cell.attr) != 8) return true;
    }
    return false;
  };
  int letters = 0;
  for (int col = kLeft + 1; col < kRight; ++col) {
    if (letter_column(col) && !letter_column(col - 1)) ++letters;
  }
  EXPECT_EQ(letters, 8);
}

TEST(StoredScreens, BackgroundNamesTheNetworkBetweenTwoRules) {
  const console::Screen intro = page_of(intro_screen());
  EXPECT_FALSE(blank(intro, 12, 37, 80));
  EXPECT_FALSE(blank(intro, 22, 37, 80));
  const std::string caption = words(intro, 13, 21);
  EXPECT_NE(caption.find("Brivolox Network"), std::string::npos) << caption;
  EXPECT_NE(caption.find("1993"), std::string::npos);
  EXPECT_NE(caption.find("ansi by"), std::string::npos);
}

TEST(StoredScreens, EndingScreenStandsInBlankCells) {
  const console::Screen end = page_of(end_screen());
  for (int row : {1, 2, 3, 4, 17, 18, 19, 20, 21, 23, 24, 25}) EXPECT_TRUE(blank(end, row)) << row;
  // The two framed bars: corners of one frame on rows 5-7 and on rows 14-16.
  for (int top : {5, 14}) {
    int left = 1;
    while (left <= 80 && end.at(left, top).glyph != 0xC9) ++left;
    int right = left;
    while (right <= 80 && end.at(right, top).glyph != 0xBB) ++right;
    ASSERT_LE(right, 80) << top;
    EXPECT_EQ(end.at(left, top + 2).glyph, 0xC8) << top;
    EXPECT_EQ(end.at(right, top + 2).glyph, 0xBC) << top;
    EXPECT_TRUE(blank(end, top, 1, left - 1) && blank(end, top, right + 1, 80)) << top;
  }
  EXPECT_NE(end.row_text(6).find("Final Notes"), std::string::npos);
  EXPECT_NE(end.row_text(15).find("Press any key"), std::string::npos);
  // The credit at the right end of row 22.
  int first = 1;
  while (first <= 80 && end.at(first, 22) == kBlank) ++first;
  int last = 80;
  while (last >= 1 && end.at(last, 22) == kBlank) --last;
  EXPECT_GT(first, 40);
  EXPECT_GE(last, 78);
}

TEST(StoredScreens, EndingParagraphSaysWhatTheFileIsAndHowToSendIt) {
  const console::Screen end = page_of(end_screen());
  for (int row = 8; row <= 13; ++row) EXPECT_FALSE(blank(end, row)) << row;
  const std::string paragraph = words(end, 8, 13);
  EXPECT_NE(paragraph.find("BRIVOLOX.TXT"), std::string::npos) << paragraph;
  EXPECT_NE(paragraph.find("file request"), std::string::npos);
  EXPECT_TRUE(std::regex_search(paragraph, std::regex("[0-9]+:[0-9]+/[0-9]+")));  // node
  EXPECT_NE(paragraph.find("call"), std::string::npos);
}

}  // namespace
}  // namespace package
