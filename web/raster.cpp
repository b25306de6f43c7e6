#include "web/raster.h"

#include <algorithm>
#include <cstddef>

namespace web {

namespace {

// The VGA palette by PC colour number, as canvas pixels (RGBA in memory: ABGR as a
// little-endian word).
constexpr std::uint32_t rgba(std::uint32_t rgb) {
  return 0xff000000u | (rgb & 0xff) << 16 | (rgb & 0xff00) | rgb >> 16;
}
constexpr std::array<std::uint32_t, 16> kPalette = {
    rgba(0x000000), rgba(0x0000aa), rgba(0x00aa00), rgba(0x00aaaa), rgba(0xaa0000), rgba(0xaa00aa),
    rgba(0xaa5500), rgba(0xaaaaaa), rgba(0x555555), rgba(0x5555ff), rgba(0x55ff55), rgba(0x55ffff),
    rgba(0xff5555), rgba(0xff55ff), rgba(0xffff55), rgba(0xffffff)};

}  // namespace

Raster::Raster() : pixels_(new std::uint32_t[kWidth * kHeight]) {}

void Raster::set_scale(int scale) {
  scale = std::max(scale, 1);
  if (scale == scale_) return;
  scale_ = scale;
  // Not filled: the next draw writes every pixel.
  pixels_.reset(new std::uint32_t[static_cast<std::size_t>(kWidth * scale) * kHeight * scale]);
  if (fresh_) return;
  fresh_ = true;
  draw(drawn_);
}

void Raster::draw_cell(int index, std::uint8_t glyph, std::uint8_t attribute) {
  const std::uint32_t fg = kPalette[attribute & 15], bg = kPalette[(attribute >> 4) & 7];
  // The line-drawing glyphs go on into the ninth column, as the VGA draws them.
  const bool line_glyph = glyph >= 0xc0 && glyph <= 0xdf;
  const int k = scale_, stride = kWidth * k;
  std::uint32_t* out = pixels_.get() + (index / console::kColumns) * kCellHeight * k * stride +
                       (index % console::kColumns) * kCellWidth * k;
  const std::uint8_t* rows = font_.data() + glyph * kCellHeight;
  // Plain loops, written out: the module is built for size, and a library call a pixel
  // would cost the first frame more than the drawing.
  for (int y = 0; y < kCellHeight; ++y) {
    // The row's nine columns, the first in bit 8.
    const unsigned bits = rows[y] << 1 | (line_glyph ? rows[y] & 1 : 0);
    for (int i = 0; i < k; ++i, out += stride) {
      std::uint32_t* pixel = out;
      for (int x = 8; x >= 0; --x) {
        const std::uint32_t colour = bits >> x & 1 ? fg : bg;
        for (int j = 0; j < k; ++j) *pixel++ = colour;
      }
    }
  }
}

std::pair<int, int> Raster::draw(const console::PageBytes& cells) {
  int first = console::kRows, last = -1;
  for (int i = 0; i < console::kColumns * console::kRows; ++i) {
    const std::uint8_t glyph = cells[2 * i], attribute = cells[2 * i + 1];
    if (!fresh_ && glyph == drawn_[2 * i] && attribute == drawn_[2 * i + 1]) continue;
    draw_cell(i, glyph, attribute);
    const int row = i / console::kColumns;
    if (row < first) first = row;
    last = row;
  }
  drawn_ = cells;
  fresh_ = false;
  return {first, last};
}

}  // namespace web
