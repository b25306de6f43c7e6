#include "web/raster.h"

#include <gtest/gtest.h>

#include <cstring>

namespace web {
namespace {

constexpr std::uint32_t kBlack = 0xff000000, kGrey = 0xffaaaaaa, kWhite = 0xffffffff;
constexpr std::uint32_t kBlue = 0xffaa0000;  // VGA 1, 0000aa, as RGBA in memory

// A font whose every glyph row has its first and last pixel set: 10000001.
class RasterTest : public ::testing::Test {
 protected:
  RasterTest() { std::memset(raster.font(), 0x81, 256 * Raster::kCellHeight); }

  std::uint32_t at(int x, int y) const { return raster.pixels()[y * Raster::kWidth + x]; }
  static void put(console::PageBytes& cells, int column, int row, int glyph, int attribute) {
    const int i = 2 * ((row - 1) * console::kColumns + (column - 1));
    cells[i] = static_cast<std::uint8_t>(glyph);
    cells[i + 1] = static_cast<std::uint8_t>(attribute);
  }

  Raster raster;
};

TEST_F(RasterTest, ColoursComeFromThePaletteAndTheBlinkBitIsNoBrightBackground) {
  console::PageBytes cells{};
  put(cells, 1, 1, 'A', 0xff);  // white on grey, blinking
  put(cells, 2, 1, 'A', 0x1f);  // white on blue
  raster.draw(cells);
  EXPECT_EQ(at(0, 0), kWhite);
  EXPECT_EQ(at(1, 0), kGrey);
  EXPECT_EQ(at(7, 15), kWhite);
  EXPECT_EQ(at(9, 0), kWhite);
  EXPECT_EQ(at(10, 0), kBlue);
  EXPECT_EQ(at(9 + 8, 15), kBlue);  // the ninth column of a letter is background
  EXPECT_EQ(at(18, 0), kBlack);     // glyph 0, attribute 0
}

TEST_F(RasterTest, OnlyLineGlyphsGoOnIntoTheNinthColumn) {
  struct Case {
    int glyph;
    std::uint32_t ninth;
  };
  for (const Case c : {Case{0xbf, kBlack}, Case{0xc0, kWhite}, Case{0xc4, kWhite},
                       Case{0xdf, kWhite}, Case{0xe0, kBlack}}) {
    console::PageBytes cells{};
    put(cells, 1, 1, c.glyph, 0x0f);
    raster.draw(cells);
    EXPECT_EQ(at(8, 0), c.ninth) << "glyph " << std::hex << c.glyph;
  }
}

TEST_F(RasterTest, DrawsEveryRowFirstThenOnlyTheRowsThatChanged) {
  console::PageBytes cells{};
  EXPECT_EQ(raster.draw(cells), std::make_pair(0, 24));
  EXPECT_GT(raster.draw(cells).first, raster.draw(cells).second);  // nothing changed

  put(cells, 80, 4, 'A', 0x07);
  put(cells, 1, 11, 'B', 0x70);
  EXPECT_EQ(raster.draw(cells), std::make_pair(3, 10));
  EXPECT_EQ(at(79 * 9, 3 * 16), kGrey);
  EXPECT_EQ(at(1, 10 * 16), kGrey);  // black on grey: the background
  EXPECT_EQ(at(0, 10 * 16), kBlack);

  put(cells, 80, 4, 0, 0);  // back to blank
  EXPECT_EQ(raster.draw(cells), std::make_pair(3, 3));
  EXPECT_EQ(at(79 * 9, 3 * 16), kBlack);
}

TEST_F(RasterTest, AScaleDrawsEachPixelAsASquareAndDrawsWhatWasDrawnAgain) {
  console::PageBytes cells{};
  put(cells, 80, 25, 0xc4, 0x1e);  // a line glyph, yellow on blue, in the last cell
  raster.draw(cells);
  raster.set_scale(3);
  ASSERT_EQ(raster.scale(), 3);
  const int width = Raster::kWidth * 3;
  auto at3 = [&](int x, int y) { return raster.pixels()[y * width + x]; };
  const int left = 79 * 9 * 3, top = 24 * 16 * 3;
  constexpr std::uint32_t kYellow = 0xff55ffff;
  for (int dy = 0; dy < 3; ++dy) {
    for (int dx = 0; dx < 3; ++dx) {
      EXPECT_EQ(at3(left + dx, top + dy), kYellow);               // pixel 0: on
      EXPECT_EQ(at3(left + 3 + dx, top + dy), kBlue);             // pixel 1: off
      EXPECT_EQ(at3(left + 8 * 3 + dx, top + 45 + dy), kYellow);  // the ninth, last row
    }
  }
  EXPECT_EQ(at3(left - 1, top), kBlack);    // the cell before: blank
  EXPECT_EQ(raster.draw(cells).first, 25);  // nothing new to draw at the new scale
}

}  // namespace
}  // namespace web
