// The screen as the web page's canvas holds it: 80x25 cells of 9x16 pixels in the VGA font,
// each pixel `scale` device pixels square, as RGBA pixels the page hands to the canvas where
// they lie. Drawn in the module rather than by the page's script, which runs its first
// frames unoptimised.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/screen.h"

namespace web {

class Raster {
 public:
  static constexpr int kCellWidth = 9, kCellHeight = 16;
  static constexpr int kWidth = console::kColumns * kCellWidth;
  static constexpr int kHeight = console::kRows * kCellHeight;

  Raster();

  // 256 glyphs of 16 rows, code page 437 order, the leftmost pixel in each row's top bit.
  std::uint8_t* font() { return font_.data(); }
  // (kWidth * scale) x (kHeight * scale) pixels, row by row.
  const std::uint32_t* pixels() const { return pixels_.get(); }
  int scale() const { return scale_; }

  // Draws the cells that differ from those drawn last (every cell the first time, and after
  // restart() or a new scale: then every pixel). Gives the
  // first and last row (0-24) of cells drawn; last < first when nothing changed.
  std::pair<int, int> draw(const console::PageBytes& cells);
  // The next draw draws every cell.
  void restart() { fresh_ = true; }
  // Pixels `scale` (1 or more) device pixels square from now on; what was drawn is drawn
  // again at that scale.
  void set_scale(int scale);

 private:
  void draw_cell(int index, std::uint8_t glyph, std::uint8_t attribute);

  std::array<std::uint8_t, 256 * kCellHeight> font_{};
  console::PageBytes drawn_{};
  bool fresh_ = true;
  int scale_ = 1;
  std::unique_ptr<std::uint32_t[]> pixels_;  // what no draw has reached yet is undefined
};

}  // namespace web
