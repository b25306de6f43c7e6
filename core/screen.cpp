#include "screen.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "cp437.h"

namespace console {
namespace {

constexpr int kRowBytes = kColumns * 2;

constexpr bool on_page(int column, int row) {
  return 1 <= column && column <= kColumns && 1 <= row && row <= kRows;
}

void fill(std::uint8_t* cell, int count, std::uint8_t attr) {
  for (int i = 0; i < count; ++i) {
    *cell++ = ' ';
    *cell++ = attr;
  }
}

}  // namespace

std::uint64_t PageSerial::next() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

Screen::Screen() { fill(cells_.data(), kColumns * kRows, attr_); }

const PageBytes& Screen::bytes() const {
  if (top_ != 0) {
    std::rotate(cells_.begin(), cells_.begin() + top_ * kRowBytes, cells_.end());
    top_ = 0;
  }
  return cells_;
}

Cell Screen::at(int column, int row) const {
  const std::uint8_t* cell = row_data(row) + (column - 1) * 2;
  return {cell[0], cell[1]};
}

void Screen::put(int column, int row, Cell cell) {
  std::uint8_t* at = row_data(row) + (column - 1) * 2;
  at[0] = cell.glyph;
  at[1] = cell.attr;
  touch_rows(row, row);
}

void Screen::move_to(int column, int row) {
  if (!on_page(column, row)) return;
  cursor_.column = column;
  cursor_.row = row;
  wrap_pending_ = false;
  touch();
}

void Screen::set_cursor_shape(int top, int bottom) {
  cursor_.top = top;
  cursor_.bottom = bottom;
  touch();
}

void Screen::set_foreground(int foreground) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (foreground & 15));
}

void Screen::set_background(int background) {
  attr_ = static_cast<std::uint8_t>(((background & 7) << 4) | (attr_ & 15));
}

void Screen::clear() {
  fill(cells_.data(), kColumns * kRows, attr_);
  cursor_.column = 1;
  cursor_.row = 1;
  wrap_pending_ = false;
  touch_rows(1, kRows);
}

void Screen::scroll_up(std::uint8_t attr) {
  // Row 1's storage becomes row 25: no cell moves.
  fill(row_data(1), kColumns, attr);
  top_ = top_ + 1 == kRows ? 0 : top_ + 1;
  touch_rows(1, kRows);
}

void Screen::put_run(int column, int row, std::span<const std::uint8_t> glyphs, std::uint8_t attr) {
  std::uint8_t* cell = row_data(row) + (column - 1) * 2;
  for (const std::uint8_t glyph : glyphs) {
    *cell++ = glyph;
    *cell++ = attr;
  }
  touch_rows(row, row);
}

void Screen::blank(const Rect& r, std::uint8_t attr) {
  if (!r.inside_page()) return;
  for (int row = r.top; row <= r.bottom; ++row) {
    fill(row_data(row) + (r.left - 1) * 2, r.right - r.left + 1, attr);
  }
  touch_rows(r.top, r.bottom);
}

void Screen::line_feed() {
  wrap_pending_ = false;
  if (cursor_.row == kRows) {
    scroll_up();
  } else {
    ++cursor_.row;
  }
  touch();
}

void Screen::line_end() {
  cursor_.column = 1;
  line_feed();
}

void Screen::write_glyph(std::uint8_t glyph, std::uint8_t attr, Wrap rule) {
  if (wrap_pending_) line_end();
  std::uint8_t* cell = row_data(cursor_.row) + (cursor_.column - 1) * 2;
  cell[0] = glyph;
  cell[1] = attr;
  touch_rows(cursor_.row, cursor_.row);
  if (cursor_.column < kColumns) {
    ++cursor_.column;
  } else if (rule == Wrap::immediate) {
    line_end();
  } else {
    wrap_pending_ = true;
  }
}

void Screen::write(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 7:  // bell
        ++bells_;
        break;
      case 8:  // back one column, never past column 1
        wrap_pending_ = false;
        if (cursor_.column > 1) --cursor_.column;
        touch();
        break;
      case 10:  // down one row, same column
        line_feed();
        break;
      case 13:  // column 1
        wrap_pending_ = false;
        cursor_.column = 1;
        touch();
        break;
      default:
        write_glyph(byte, attr_, wrap_);
    }
  }
}

std::vector<std::uint8_t> Screen::save(const Rect& r) const {
  std::vector<std::uint8_t> cells;
  if (!r.inside_page()) return cells;
  const int width = (r.right - r.left + 1) * 2;
  cells.reserve(static_cast<std::size_t>(r.cells()) * 2);
  for (int row = r.top; row <= r.bottom; ++row) {
    const auto* from = row_data(row) + (r.left - 1) * 2;
    cells.insert(cells.end(), from, from + width);
  }
  return cells;
}

void Screen::restore(const Rect& r, std::span<const std::uint8_t> cells) {
  if (!r.inside_page() || cells.size() != static_cast<std::size_t>(r.cells()) * 2) return;
  const int width = (r.right - r.left + 1) * 2;
  const auto* from = cells.data();
  for (int row = r.top; row <= r.bottom; ++row, from += width) {
    std::memcpy(row_data(row) + (r.left - 1) * 2, from, width);
  }
  touch_rows(r.top, r.bottom);
}

void Screen::load(std::span<const std::uint8_t, kPageBytes> stored) {
  std::copy(stored.begin(), stored.end(), cells_.begin());
  top_ = 0;
  touch_rows(1, kRows);
}

std::string Screen::row_text(int row, int first, int last) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  first = std::max(first, 1);
  last = std::min(last, kColumns);
  const std::uint8_t* cells = row_data(row);
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(cells[(column - 1) * 2]));
  }
  return text;
}

std::string dump_text(const Screen& screen) {
  std::string text;
  text.reserve(kRows * (kColumns * 3 + 1));
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      text += cp437_utf8(screen.at(column, row).glyph);
    }
    text += '\n';
  }
  return text;
}

std::string dump_colors(const Screen& screen) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * kRows * (kColumns + 1));
  for (const auto part : {&foreground_of, &background_of}) {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        text += kHex[part(screen.at(column, row).attr)];
      }
      text += '\n';
    }
  }
  return text;
}

}  // namespace console
